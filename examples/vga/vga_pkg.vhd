-- What the VGA designs share: the ROM tools' address width, the entity
-- that the pictures implement (vga_mono.vhd, vga_color.vhd and
-- vga_indexed.vhd, one architecture each; a design is built with one of
-- them), and the colour designs' output registers.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

package vga_pkg is
  -- The address width the ROM tools give a ROM of n words: 0 for one word.
  function width(n : positive) return natural;
  function smaller(a, b : integer) return integer;
  function larger(a, b : integer) return integer;
end package vga_pkg;

package body vga_pkg is
  function width(n : positive) return natural is
    variable w : natural := 0;
  begin
    while 2 ** w < n loop w := w + 1; end loop;
    return w;
  end function;

  function smaller(a, b : integer) return integer is
  begin
    if a < b then return a; else return b; end if;
  end function;

  function larger(a, b : integer) return integer is
  begin
    if a > b then return a; else return b; end if;
  end function;
end package body vga_pkg;

library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

-- The picture of a COLUMNS x ROWS image on 640 x 480 at 60 Hz. With
-- CLOCKS = 1 clk is the pixel clock; otherwise a pixel lasts CLOCKS clocks
-- and ce marks one clock in each. COLORS is the palette's size, which only
-- the indexed design reads.
entity vga_image is
  generic (
    COLUMNS : positive;
    ROWS    : positive;
    CLOCKS  : positive := 1;
    COLORS  : positive := 256
  );
  port (
    clk     : in  std_logic;
    ce      : in  std_logic := '1';
    r, g, b : out std_logic_vector(3 downto 0);
    hsync_n : out std_logic;
    vsync_n : out std_logic
  );
end vga_image;

library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

-- The colour designs' output registers: the top 4 bits of each plane, black
-- outside the picture, and the syncs of the same pixel beside them.
entity vga_output is
  port (
    clk              : in  std_logic;
    ce               : in  std_logic;
    inside, hs, vs   : in  std_logic;
    red, green, blue : in  std_logic_vector(7 downto 0);
    r, g, b          : out std_logic_vector(3 downto 0);
    hsync_n, vsync_n : out std_logic
  );
end vga_output;

architecture registered of vga_output is
begin
  process (clk)
  begin
    if rising_edge(clk) and ce = '1' then
      if inside = '1' then
        r <= red(7 downto 4);
        g <= green(7 downto 4);
        b <= blue(7 downto 4);
      else
        r <= (others => '0');
        g <= (others => '0');
        b <= (others => '0');
      end if;
      hsync_n <= hs;
      vsync_n <= vs;
    end if;
  end process;
end registered;

library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

-- DEPTH registers in a row, clocked on every clock as the ROMs read: the
-- scan's signals wait here as many clocks as the pixel's data takes to
-- come out of the memories and the registers after them, so that the
-- output registers take the data and the syncs of the same scan position
-- whatever the clocks a pixel.
entity vga_delay is
  generic (
    WIDTH : positive;
    DEPTH : natural;
    -- Each register's value at power-up.
    INIT  : std_logic_vector(WIDTH - 1 downto 0) := (others => '0')
  );
  port (
    clk : in  std_logic;
    d   : in  std_logic_vector(WIDTH - 1 downto 0);
    q   : out std_logic_vector(WIDTH - 1 downto 0)
  );
end vga_delay;

architecture registers of vga_delay is
  type stages is array (0 to DEPTH) of std_logic_vector(WIDTH - 1 downto 0);
  signal s : stages := (others => INIT);
begin
  s(0) <= d;
  chain : for i in 1 to DEPTH generate
    process (clk)
    begin
      if rising_edge(clk) then
        s(i) <= s(i - 1);
      end if;
    end process;
  end generate;
  q <= s(DEPTH);
end registers;
