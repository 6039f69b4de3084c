-- The picture of the three pixel ROMs from "pixeltriad 8 COLUMNS ROWS
-- imagen" on a 12-bit RGB444 output: the top 4 bits of each plane.
--
-- A plane of a large picture is many blocks deep, and the word comes out
-- of a multiplexer among their outputs; a register takes it there, so
-- that the path from the block RAM ends at a register rather than running
-- on into the blanking and the output. Each ROM gives its word one clock
-- after its address, the register holds it one more, and the output
-- registers take it: three clocks in all, which the scan's syncs and
-- blanking wait as well.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture color of vga_image is
  constant W : natural := width(COLUMNS * ROWS);
  -- The clocks from the scan to the output registers' input: the ROMs
  -- and the register after them.
  constant LATE : positive := 2;

  -- At least one bit (vga_pixelscan).
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);
  signal red1, green1, blue1 : std_logic_vector(7 downto 0);
  -- The scan now, and as it was when the words now in red1, green1 and
  -- blue1 were asked for.
  signal scan, late2 : std_logic_vector(2 downto 0);
begin
  scanner : entity work.vga_pixelscan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => clk, ce => ce, addr => addr, scan => scan);

  romr : entity work.ROMROJO8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => red);
  romg : entity work.ROMVERDE8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => green);
  romb : entity work.ROMAZUL8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => blue);

  -- On every clock, as the ROMs read.
  process (clk)
  begin
    if rising_edge(clk) then
      red1 <= red;
      green1 <= green;
      blue1 <= blue;
    end if;
  end process;
  sdelay : entity work.vga_delay
    generic map (WIDTH => 3, DEPTH => LATE, INIT => "110")
    port map (clk => clk, d => scan, q => late2);

  stage : entity work.vga_output
    port map (clk => clk, ce => ce, inside => late2(0), hs => late2(1),
              vs => late2(2), red => red1, green => green1, blue => blue1,
              r => r, g => g, b => b, hsync_n => hsync_n,
              vsync_n => vsync_n);
end color;
