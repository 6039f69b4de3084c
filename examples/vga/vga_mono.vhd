-- The picture of a one-bit row ROM from "pixmono 1 COLUMNS ROWS imagen",
-- white where its bit is 1.
--
-- A row of a wide picture is many blocks side by side, and picking one of
-- its hundreds of bits is a deep multiplexer: too slow after a block
-- RAM's output within one pixel clock. So the pixel comes in stages, one
-- register each: the ROM gives the row one clock after its address, a
-- register holds it, a register holds the 16 bits around the pixel, and
-- the output registers take the pixel of those: four clocks in all, which
-- the scan's syncs and blanking wait as well.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture mono of vga_image is
  constant W : natural := width(ROWS);
  -- The column's bits, at least the 4 that pick a pixel of a piece.
  constant XW : positive := larger(width(COLUMNS), 4);
  -- The row as 16-bit pieces, the leftmost pixel first, padded with black
  -- to as many pieces as the column's upper bits count, so that they pick
  -- a piece with no comparison.
  constant NP : positive := 2 ** (XW - 4);
  -- The clocks from the scan to the output registers' input: the ROM, the
  -- row's register and the piece's.
  constant LATE : positive := 3;

  signal x : natural range 0 to larger(COLUMNS - 1, 1);
  signal y : natural range 0 to larger(ROWS - 1, 1);
  -- At least one bit, unlike a one-row ROM's address, which has none: that
  -- port then takes a null slice, and no signal of zero bits reaches the
  -- netlist.
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal row, row1 : std_logic_vector(COLUMNS - 1 downto 0);
  type pieces is array (0 to NP - 1) of std_logic_vector(15 downto 0);
  signal line : pieces;
  signal pick : natural range 0 to NP - 1;
  signal piece : std_logic_vector(15 downto 0) := (others => '0');
  -- The column, as it was when the row now in row1 was asked for, and one
  -- clock later, beside the piece.
  signal xv, x2, x3 : std_logic_vector(XW - 1 downto 0);
  signal scan, late3 : std_logic_vector(2 downto 0);
  signal pixel : std_logic;
begin
  scanner : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => clk, ce => ce, x => x, y => y, rowbase => open,
              inside => scan(0), hsync_n => scan(1), vsync_n => scan(2));

  addr <= std_logic_vector(to_unsigned(y, addr'length));
  rom : entity work.ROM1b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => row);

  xv <= std_logic_vector(to_unsigned(x, XW));
  xdelay : entity work.vga_delay
    generic map (WIDTH => XW, DEPTH => LATE - 1)
    port map (clk => clk, d => xv, q => x2);
  sdelay : entity work.vga_delay
    generic map (WIDTH => 3, DEPTH => LATE, INIT => "110")
    port map (clk => clk, d => scan, q => late3);

  -- The leftmost pixel is the row's most significant bit.
  reverse : for i in 0 to 16 * NP - 1 generate
    bit : if i < COLUMNS generate
      line(i / 16)(15 - i mod 16) <= row1(COLUMNS - 1 - i);
    end generate;
    pad : if i >= COLUMNS generate
      line(i / 16)(15 - i mod 16) <= '0';
    end generate;
  end generate;

  process (clk)
  begin
    if rising_edge(clk) then
      row1 <= row;
      piece <= line(pick);
      x3 <= x2;
    end if;
  end process;
  -- A picture of 16 columns or fewer is one piece, which no bit picks.
  one : if NP = 1 generate
    pick <= 0;
  end generate;
  many : if NP > 1 generate
    pick <= to_integer(unsigned(x2(XW - 1 downto 4)));
  end generate;
  pixel <= piece(15 - to_integer(unsigned(x3(3 downto 0)))) and late3(0);

  process (clk)
  begin
    if rising_edge(clk) and ce = '1' then
      r <= (others => pixel);
      g <= (others => pixel);
      b <= (others => pixel);
      hsync_n <= late3(1);
      vsync_n <= late3(2);
    end if;
  end process;
end mono;
