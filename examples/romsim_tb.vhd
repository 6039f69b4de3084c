-- Reads a generated ROM back through its ports: steps Addr through every
-- address, one clock cycle each, and writes the word that Dout shows after
-- the rising edge, one line per address, most significant bit first. Given a
-- file of the words that must be there, it also checks each one and stops at
-- the first mismatch. The instantiated entity name is filled in by the
-- caller in place of @ENTITY@.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;
use std.textio.all;

entity romsim_tb is
  generic (
    awidth   : natural;       -- address bits of the ROM
    dwidth   : natural;       -- bits of one word
    words    : natural;       -- addresses to read, from 0
    dumpfile : string;        -- where the words read back go
    expected : string := ""   -- one word a line; "" reads without checking
  );
end romsim_tb;

architecture sim of romsim_tb is
  signal clk  : std_logic := '0';
  signal addr : std_logic_vector(awidth - 1 downto 0) := (others => '0');
  signal dout : std_logic_vector(dwidth - 1 downto 0);

  function bits(v : bit_vector) return string is
    variable s : string(1 to v'length);
    variable i : positive := 1;
  begin
    for b in v'range loop
      if v(b) = '1' then s(i) := '1'; else s(i) := '0'; end if;
      i := i + 1;
    end loop;
    return s;
  end function;
begin
  dut : entity work.@ENTITY@ port map (Clk => clk, Addr => addr, Dout => dout);

  stimulus : process
    file dump     : text open write_mode is dumpfile;
    file want     : text;
    variable l, w : line;
    variable got  : bit_vector(dwidth - 1 downto 0);
    variable exp  : bit_vector(dwidth - 1 downto 0);
    variable ok   : boolean;
  begin
    if expected /= "" then
      file_open(want, expected, read_mode);
    end if;
    for k in 0 to words - 1 loop
      addr <= std_logic_vector(to_unsigned(k, awidth));
      wait for 5 ns;
      clk <= '1';
      wait for 5 ns;
      clk <= '0';
      got := to_bitvector(dout);
      write(l, got);
      writeline(dump, l);
      if expected /= "" then
        readline(want, w);
        read(w, exp, ok);
        assert ok and got = exp
          report "address " & integer'image(k) & ": got " & bits(got) &
                 ", expected " & bits(exp)
          severity failure;
      end if;
    end loop;
    wait;
  end process;
end sim;
