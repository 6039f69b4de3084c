-- The picture of a one-bit row ROM from "pixmono 1 COLUMNS ROWS imagen",
-- white where its bit is 1. The ROM gives a row one clock after its
-- address, so the column and the syncs wait one clock for it, and one more
-- in the output registers.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;

entity vga_image is
  generic (
    COLUMNS : positive := 64;
    ROWS    : positive := 48
  );
  port (
    clk     : in  std_logic;  -- the pixel clock
    r, g, b : out std_logic_vector(3 downto 0);
    hsync_n : out std_logic;
    vsync_n : out std_logic
  );
end vga_image;

architecture rtl of vga_image is
  -- The ROM's address width, as pixmono computes it.
  function width(n : positive) return natural is
    variable w : natural := 0;
  begin
    while 2 ** w < n loop w := w + 1; end loop;
    return w;
  end function;
  constant W : natural := width(ROWS);

  signal x : natural range 0 to COLUMNS - 1;
  signal y : natural range 0 to ROWS - 1;
  signal inside, hs, vs : std_logic;
  signal addr : std_logic_vector(W - 1 downto 0);
  signal row : std_logic_vector(COLUMNS - 1 downto 0);
  signal x1 : natural range 0 to COLUMNS - 1 := 0;
  signal inside1, hs1, vs1 : std_logic := '1';
  signal pixel : std_logic;
begin
  scan : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => clk, x => x, y => y, rowbase => open, inside => inside,
              hsync_n => hs, vsync_n => vs);

  addr <= std_logic_vector(to_unsigned(y, W));
  rom : entity work.ROM1b_imagen
    port map (Clk => clk, Addr => addr, Dout => row);

  process (clk)
  begin
    if rising_edge(clk) then
      x1 <= x;
      inside1 <= inside;
      hs1 <= hs;
      vs1 <= vs;
      -- The leftmost pixel is the row's most significant bit.
      r <= (others => pixel);
      g <= (others => pixel);
      b <= (others => pixel);
      hsync_n <= hs1;
      vsync_n <= vs1;
    end if;
  end process;
  pixel <= row(COLUMNS - 1 - x1) and inside1;
end rtl;
