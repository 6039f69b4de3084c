-- The picture of an indexed-colour image on a 12-bit RGB444 output: the
-- index ROM from "pixmono 8 COLUMNS ROWS imagen", one index a pixel, and
-- the palette's three ROMs from "pixeltriad 8 COLORS 1 imagen_paleta", one
-- word a colour. Of each index the design reads only the bits that COLORS
-- needs, and of each palette word the top 4 bits, so Yosys keeps no more
-- of the ROMs than that.
--
-- Two ROMs in a row: the index follows its address by one clock and the
-- colour follows the index by one more. vga_scan's syncs and blanking wait
-- for the first; with a clock a pixel they wait here one pixel more for
-- the second, while with three clocks a pixel or more both words are
-- there by the pixel's last clock. With two, the colour comes on the
-- pixel's next first clock, which the one pixel of waiting also covers.
-- The output registers add one more.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture indexed of vga_image is
  constant W : natural := width(COLUMNS * ROWS);
  -- The palette ROM's address width, which is the index's width too.
  constant K : positive := width(larger(COLORS, 2));

  signal x : natural range 0 to larger(COLUMNS - 1, 1);
  signal rowbase : natural range 0 to larger(COLUMNS * ROWS - 1, 1);
  -- At least one bit, unlike a one-pixel ROM's address, which has none: that
  -- port then takes a null slice, and no signal of zero bits reaches the
  -- netlist.
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal index : std_logic_vector(7 downto 0);
  signal entry : std_logic_vector(K - 1 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);
  -- The scan as it was when the index ROM was given the address of the
  -- index at its output, and as it was when the palette was given it.
  signal inside1, hs1, vs1 : std_logic;
  signal inside2 : std_logic := '0';
  signal hs2, vs2 : std_logic := '1';
begin
  scan : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS, CLOCKS => CLOCKS)
    port map (clk => clk, ce => ce, x => x, y => open, rowbase => rowbase,
              xword => open, inside => inside1, hsync_n => hs1,
              vsync_n => vs1);

  addr <= std_logic_vector(to_unsigned(rowbase + x, addr'length));
  romi : entity work.ROM8b_imagen
    port map (Clk => clk, Addr => addr(W - 1 downto 0), Dout => index);

  -- The index's low K bits, kept inside the palette: an index past its
  -- last colour (which pixraw never writes) shows the last colour rather
  -- than reading past the table. With a power of two no index is past it,
  -- and the comparison goes away in synthesis.
  entry <= std_logic_vector(to_unsigned(
             smaller(to_integer(unsigned(index(K - 1 downto 0))),
                     COLORS - 1), K));
  romr : entity work.ROMROJO8b_imagen_paleta
    port map (Clk => clk, Addr => entry, Dout => red);
  romg : entity work.ROMVERDE8b_imagen_paleta
    port map (Clk => clk, Addr => entry, Dout => green);
  romb : entity work.ROMAZUL8b_imagen_paleta
    port map (Clk => clk, Addr => entry, Dout => blue);

  wait1 : if CLOCKS <= 2 generate
    process (clk)
    begin
      if rising_edge(clk) and ce = '1' then
        inside2 <= inside1;
        hs2 <= hs1;
        vs2 <= vs1;
      end if;
    end process;
  end generate;
  ontime : if CLOCKS > 2 generate
    inside2 <= inside1;
    hs2 <= hs1;
    vs2 <= vs1;
  end generate;

  process (clk)
  begin
    if rising_edge(clk) and ce = '1' then
      if inside2 = '1' then
        r <= red(7 downto 4);
        g <= green(7 downto 4);
        b <= blue(7 downto 4);
      else
        r <= (others => '0');
        g <= (others => '0');
        b <= (others => '0');
      end if;
      hsync_n <= hs2;
      vsync_n <= vs2;
    end if;
  end process;
end indexed;
