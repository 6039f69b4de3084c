-- The picture of an indexed-colour image on a 12-bit RGB444 output: the
-- index ROM from "pixmono 8 COLUMNS ROWS imagen", one index a pixel, and
-- the palette's three ROMs from "pixeltriad 8 COLORS 1 imagen_paleta", one
-- word a colour. Of each index the design reads only the bits that COLORS
-- needs, and of each palette word the top 4 bits, so Yosys keeps no more
-- of the ROMs than that.
--
-- Two ROMs in a row, a register after each: the index follows its
-- address by one clock, a register takes it at the index ROM's
-- multiplexer among its blocks, one more holds it kept inside the
-- palette, so that the palette's lookup (in logic, a multiplexer as wide
-- as the palette) starts from a register, and the colour follows that by
-- one more: four clocks in all, which the scan's syncs and blanking wait
-- as well, so that the output registers take the colour and the syncs of
-- the same pixel.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture indexed of vga_image is
  constant W : natural := width(COLUMNS * ROWS);
  -- The palette ROM's address width, which is the index's width too.
  constant K : positive := width(larger(COLORS, 2));

  -- The clocks from the scan to the output registers' input: the index
  -- ROM, its two registers and the palette's ROMs.
  constant LATE : positive := 4;

  -- At least one bit (vga_pixelscan).
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal index, index1 : std_logic_vector(7 downto 0);
  signal entry, entry1 : std_logic_vector(K - 1 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);
  -- The scan now, and as it was when the colours now at the palette's
  -- output were asked for.
  signal scan, late4 : std_logic_vector(2 downto 0);
begin
  scanner : entity work.vga_pixelscan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => clk, ce => ce, addr => addr, scan => scan);

  romi : entity work.ROM8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => index);

  -- The index's low K bits, kept inside the palette: an index past its
  -- last colour (which pixraw never writes) shows the last colour rather
  -- than reading past the table. With a power of two no index is past it,
  -- and the comparison goes away in synthesis.
  entry <= std_logic_vector(to_unsigned(
             smaller(to_integer(unsigned(index1(K - 1 downto 0))),
                     COLORS - 1), K));
  -- On every clock, as the ROMs read.
  process (clk)
  begin
    if rising_edge(clk) then
      index1 <= index;
      entry1 <= entry;
    end if;
  end process;
  romr : entity work.ROMROJO8b_imagen_paleta
    port map (Clk => clk, Addr => entry1, Dout => red);
  romg : entity work.ROMVERDE8b_imagen_paleta
    port map (Clk => clk, Addr => entry1, Dout => green);
  romb : entity work.ROMAZUL8b_imagen_paleta
    port map (Clk => clk, Addr => entry1, Dout => blue);

  sdelay : entity work.vga_delay
    generic map (WIDTH => 3, DEPTH => LATE, INIT => "110")
    port map (clk => clk, d => scan, q => late4);

  stage : entity work.vga_output
    port map (clk => clk, ce => ce, inside => late4(0), hs => late4(1),
              vs => late4(2), red => red, green => green, blue => blue,
              r => r, g => g, b => b, hsync_n => hsync_n,
              vsync_n => vsync_n);
end indexed;
