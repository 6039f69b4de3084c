-- The picture of the three pixel ROMs from "pixeltriad 8 COLUMNS ROWS
-- imagen" on a 12-bit RGB444 output: the top 4 bits of each plane. Each ROM
-- gives its word one clock after its address; the output registers add
-- one more.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture color of vga_image is
  constant W : natural := width(COLUMNS * ROWS);

  signal x : natural range 0 to larger(COLUMNS - 1, 1);
  signal rowbase : natural range 0 to larger(COLUMNS * ROWS - 1, 1);
  -- At least one bit, unlike a one-pixel ROM's address, which has none: that
  -- port then takes a null slice, and no signal of zero bits reaches the
  -- netlist.
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);
  -- The scan as it was when the ROMs were given the words at their output.
  signal inside1, hs1, vs1 : std_logic;
begin
  scan : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS, CLOCKS => CLOCKS)
    port map (clk => clk, ce => ce, x => x, y => open, rowbase => rowbase,
              xword => open, inside => inside1, hsync_n => hs1,
              vsync_n => vs1);

  addr <= std_logic_vector(to_unsigned(rowbase + x, addr'length));
  romr : entity work.ROMROJO8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => red);
  romg : entity work.ROMVERDE8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => green);
  romb : entity work.ROMAZUL8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => blue);

  stage : entity work.vga_output
    port map (clk => clk, ce => ce, inside => inside1, hs => hs1, vs => vs1,
              red => red, green => green, blue => blue, r => r, g => g,
              b => b, hsync_n => hsync_n, vsync_n => vsync_n);
end color;
