-- The picture of the three pixel ROMs from "pixeltriad 8 COLUMNS ROWS
-- imagen" on a 12-bit RGB444 output: the top 4 bits of each plane. Each ROM
-- gives its word one clock after its address, so the syncs wait one clock
-- for it, and one more in the output registers.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;

entity vga_image is
  generic (
    COLUMNS : positive := 40;
    ROWS    : positive := 30
  );
  port (
    clk     : in  std_logic;  -- the pixel clock
    r, g, b : out std_logic_vector(3 downto 0);
    hsync_n : out std_logic;
    vsync_n : out std_logic
  );
end vga_image;

architecture rtl of vga_image is
  -- The ROMs' address width, as pixeltriad computes it.
  function width(n : positive) return natural is
    variable w : natural := 0;
  begin
    while 2 ** w < n loop w := w + 1; end loop;
    return w;
  end function;
  constant W : natural := width(COLUMNS * ROWS);

  signal x : natural range 0 to COLUMNS - 1;
  signal rowbase : natural range 0 to COLUMNS * ROWS - 1;
  signal inside, hs, vs : std_logic;
  signal addr : std_logic_vector(W - 1 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);
  signal inside1, hs1, vs1 : std_logic := '1';
begin
  scan : entity work.vga_scan
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => clk, x => x, y => open, rowbase => rowbase,
              inside => inside, hsync_n => hs, vsync_n => vs);

  addr <= std_logic_vector(to_unsigned(rowbase + x, W));
  romr : entity work.ROMROJO8b_imagen
    port map (Clk => clk, Addr => addr, Dout => red);
  romg : entity work.ROMVERDE8b_imagen
    port map (Clk => clk, Addr => addr, Dout => green);
  romb : entity work.ROMAZUL8b_imagen
    port map (Clk => clk, Addr => addr, Dout => blue);

  process (clk)
  begin
    if rising_edge(clk) then
      inside1 <= inside;
      hs1 <= hs;
      vs1 <= vs;
      if inside1 = '1' then
        r <= red(7 downto 4);
        g <= green(7 downto 4);
        b <= blue(7 downto 4);
      else
        r <= (others => '0');
        g <= (others => '0');
        b <= (others => '0');
      end if;
      hsync_n <= hs1;
      vsync_n <= vs1;
    end if;
  end process;
end rtl;
