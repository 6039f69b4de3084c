-- The picture of a one-bit row ROM from "pixmono 1 COLUMNS ROWS imagen",
-- white where its bit is 1. The ROM gives a row one clock after its
-- address; the output registers add one more.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture mono of vga_image is
  constant W : natural := width(ROWS);

  signal y : natural range 0 to larger(ROWS - 1, 1);
  -- The scan as it was when the ROM was given the row now at its output.
  signal x1 : natural range 0 to larger(COLUMNS - 1, 1);
  signal inside1, hs1, vs1 : std_logic;
  -- At least one bit, unlike a one-row ROM's address, which has none: that
  -- port then takes a null slice, and no signal of zero bits reaches the
  -- netlist.
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal row : std_logic_vector(COLUMNS - 1 downto 0);
  signal pixel : std_logic;
begin
  scan : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS, CLOCKS => CLOCKS)
    port map (clk => clk, ce => ce, x => open, y => y, rowbase => open,
              xword => x1, inside => inside1, hsync_n => hs1,
              vsync_n => vs1);

  addr <= std_logic_vector(to_unsigned(y, addr'length));
  rom : entity work.ROM1b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => row);

  process (clk)
  begin
    if rising_edge(clk) and ce = '1' then
      -- The leftmost pixel is the row's most significant bit.
      r <= (others => pixel);
      g <= (others => pixel);
      b <= (others => pixel);
      hsync_n <= hs1;
      vsync_n <= vs1;
    end if;
  end process;
  pixel <= row(COLUMNS - 1 - smaller(x1, COLUMNS - 1)) and inside1;
end mono;
