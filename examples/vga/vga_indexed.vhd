-- The picture of an indexed-colour image on a 12-bit RGB444 output: the
-- index ROM from "pixmono 8 COLUMNS ROWS imagen", one index a pixel, and
-- the palette's three ROMs from "pixeltriad 8 COLORS 1 imagen_paleta", one
-- word a colour. Of each index the design reads only the bits that COLORS
-- needs, and of each palette word the top 4 bits, so Yosys keeps no more
-- of the ROMs than that.
--
-- Two ROMs in a row: the index follows its address by one clock, a
-- register holds it one more, so that the palette's lookup (in logic, a
-- multiplexer as wide as the palette) starts from a register rather than
-- from the block RAM's slow output, and the colour follows it by one
-- more: three clocks in all. vga_scan's syncs and blanking wait for the
-- first with a clock a pixel; here they wait the pixels that the rest
-- takes, so that the output registers, which add one more, take the
-- colour and the syncs of the same pixel.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

architecture indexed of vga_image is
  constant W : natural := width(COLUMNS * ROWS);
  -- The palette ROM's address width, which is the index's width too.
  constant K : positive := width(larger(COLORS, 2));

  -- The pixels that the syncs and blanking wait here. The output
  -- registers take the colour on the first enabled clock at least 4
  -- clocks after the pixel's address, the colour being there after the
  -- third; vga_scan has waited one pixel of them with a clock a pixel.
  function pixelwait(clocks : positive) return natural is
  begin
    if clocks = 1 then return 2; end if;
    return (clocks + 3) / clocks - 1;
  end function;
  constant PW : natural := pixelwait(CLOCKS);

  signal x : natural range 0 to larger(COLUMNS - 1, 1);
  signal rowbase : natural range 0 to larger(COLUMNS * ROWS - 1, 1);
  -- At least one bit, unlike a one-pixel ROM's address, which has none: that
  -- port then takes a null slice, and no signal of zero bits reaches the
  -- netlist.
  signal addr : std_logic_vector(larger(W, 1) - 1 downto 0);
  signal index : std_logic_vector(7 downto 0);
  signal entry, entry1 : std_logic_vector(K - 1 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);
  -- The scan as it was when the index ROM was given the address of the
  -- index at its output, and as it was when the colour at the palette's
  -- output was asked for.
  signal inside1, hs1, vs1 : std_logic;
  signal inside2, hs2, vs2 : std_logic;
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
  -- On every clock, as the ROMs read.
  process (clk)
  begin
    if rising_edge(clk) then
      entry1 <= entry;
    end if;
  end process;
  romr : entity work.ROMROJO8b_imagen_paleta
    port map (Clk => clk, Addr => entry1, Dout => red);
  romg : entity work.ROMVERDE8b_imagen_paleta
    port map (Clk => clk, Addr => entry1, Dout => green);
  romb : entity work.ROMAZUL8b_imagen_paleta
    port map (Clk => clk, Addr => entry1, Dout => blue);

  waiting : if PW > 0 generate
    -- Newest first.
    signal insidew : std_logic_vector(1 to PW) := (others => '0');
    signal hsw, vsw : std_logic_vector(1 to PW) := (others => '1');
  begin
    process (clk)
    begin
      if rising_edge(clk) and ce = '1' then
        insidew <= inside1 & insidew(1 to PW - 1);
        hsw <= hs1 & hsw(1 to PW - 1);
        vsw <= vs1 & vsw(1 to PW - 1);
      end if;
    end process;
    inside2 <= insidew(PW);
    hs2 <= hsw(PW);
    vs2 <= vsw(PW);
  end generate;
  ontime : if PW = 0 generate
    inside2 <= inside1;
    hs2 <= hs1;
    vs2 <= vs1;
  end generate;

  stage : entity work.vga_output
    port map (clk => clk, ce => ce, inside => inside2, hs => hs2, vs => vs2,
              red => red, green => green, blue => blue, r => r, g => g,
              b => b, hsync_n => hsync_n, vsync_n => vsync_n);
end indexed;
