-- Where the scan is in the image: the image drawn at the largest whole
-- scale that fits 640 x 480, centred. Counters step with the scan, so no
-- division is needed; the column and row stay inside the image, so every
-- ROM address stays inside its table. Every counter's range holds at
-- least two values, so that an image one pixel wide or tall, or drawn at
-- scale 1, gives no signal of zero bits, which GHDL's Verilog cannot
-- carry to Yosys.
--
-- Every output is where the scan is now: x, y and rowbase for the
-- address, inside and the syncs for the pixel. Each design delays the
-- latter (vga_delay) by the clocks that its memories and registers take.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use work.vga_pkg.all;

entity vga_scan is
  generic (
    COLUMNS : positive;
    ROWS    : positive
  );
  port (
    clk     : in  std_logic;
    ce      : in  std_logic := '1';
    x       : out natural range 0 to larger(COLUMNS - 1, 1);  -- column
    y       : out natural range 0 to larger(ROWS - 1, 1);     -- row
    rowbase : out natural range 0 to larger(COLUMNS * ROWS - 1, 1);  -- y*C
    inside  : out std_logic;  -- the scan is on the image
    hsync_n : out std_logic;
    vsync_n : out std_logic
  );
end vga_scan;

architecture rtl of vga_scan is
  constant S  : positive := smaller(640 / COLUMNS, 480 / ROWS);
  constant X0 : natural := (640 - COLUMNS * S) / 2;
  constant Y0 : natural := (480 - ROWS * S) / 2;
  -- The scan positions just before the image's first column and row.
  constant XB : natural := (X0 + 799) mod 800;
  constant YB : natural := (Y0 + 524) mod 525;

  signal h  : natural range 0 to 799;
  signal v  : natural range 0 to 524;
  signal ix : natural range 0 to larger(COLUMNS - 1, 1) := 0;
  signal iy : natural range 0 to larger(ROWS - 1, 1) := 0;
  signal sx, sy : natural range 0 to larger(S - 1, 1) := 0;
  signal base : natural range 0 to larger(COLUMNS * ROWS - 1, 1) := 0;
  signal onimage, hs, vs : std_logic;
begin
  timing : entity work.vga_timing
    port map (clk => clk, ce => ce, h => h, v => v, hsync_n => hs,
              vsync_n => vs, visible => open);

  process (clk)
  begin
    if rising_edge(clk) and ce = '1' then
      if h = XB then
        ix <= 0;
        sx <= 0;
      elsif sx = S - 1 then
        sx <= 0;
        if ix < COLUMNS - 1 then ix <= ix + 1; end if;
      else
        sx <= sx + 1;
      end if;
      if h = 799 then
        if v = YB then
          iy <= 0;
          sy <= 0;
          base <= 0;
        elsif sy = S - 1 then
          sy <= 0;
          if iy < ROWS - 1 then
            iy <= iy + 1;
            base <= base + COLUMNS;
          end if;
        else
          sy <= sy + 1;
        end if;
      end if;
    end if;
  end process;

  x <= ix;
  y <= iy;
  rowbase <= base;
  onimage <= '1' when h >= X0 and h < X0 + COLUMNS * S and
                      v >= Y0 and v < Y0 + ROWS * S else '0';

  inside <= onimage;
  hsync_n <= hs;
  vsync_n <= vs;
end rtl;

-- The scan as the designs with a ROM of one word a pixel (vga_color,
-- vga_indexed) read it: the pixel's address, row by row from 0, with the
-- pixel's syncs and blanking as the scan gives them now. The address has
-- at least one bit, unlike a one-pixel ROM's, which has none: that ROM's
-- port then takes a null slice of it, and no signal of zero bits reaches
-- the netlist.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use work.vga_pkg.all;

entity vga_pixelscan is
  generic (
    COLUMNS : positive;
    ROWS    : positive
  );
  port (
    clk  : in  std_logic;
    ce   : in  std_logic := '1';
    addr : out std_logic_vector(larger(width(COLUMNS * ROWS), 1) - 1 downto 0);
    scan : out std_logic_vector(2 downto 0)  -- inside, hsync_n, vsync_n
  );
end vga_pixelscan;

architecture rtl of vga_pixelscan is
  signal x : natural range 0 to larger(COLUMNS - 1, 1);
  signal rowbase : natural range 0 to larger(COLUMNS * ROWS - 1, 1);
begin
  scanner : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => clk, ce => ce, x => x, y => open, rowbase => rowbase,
              inside => scan(0), hsync_n => scan(1), vsync_n => scan(2));

  addr <= std_logic_vector(to_unsigned(rowbase + x, addr'length));
end rtl;
