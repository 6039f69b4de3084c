-- The iCE40 boards' 12 MHz clock through the PLL to the pixel clock:
-- icepll -i 12 -o 25.175 gives DIVR 0, DIVF 66, DIVQ 5 and FILTER_RANGE 1,
-- that is 12 MHz x (66 + 1) / (2^5 x (0 + 1)) = 25.125 MHz, well within
-- what a monitor accepts for 640 x 480. The feedback path is the
-- primitive's default, SIMPLE. The one PLL component is SB_PLL40_PAD: the
-- clock pin feeds the PLL directly, as on the iCEBreaker, whose only PLL
-- sits on that pin. The HX8K breakout's clock pin J3 reaches a PLL only
-- through the fabric: there flow.sh makes the instance an SB_PLL40_CORE,
-- the same PLL with the same parameters, its reference input named
-- REFERENCECLK.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity ice40_board is
  generic (
    COLUMNS : positive;
    ROWS    : positive;
    COLORS  : positive := 256  -- the palette's size (vga_indexed.vhd)
  );
  port (
    CLK     : in  std_logic;  -- 12 MHz
    R, G, B : out std_logic_vector(3 downto 0);
    HS, VS  : out std_logic
  );
end ice40_board;

architecture rtl of ice40_board is
  component SB_PLL40_PAD
    generic (
      DIVR          : std_logic_vector(3 downto 0);
      DIVF          : std_logic_vector(6 downto 0);
      DIVQ          : std_logic_vector(2 downto 0);
      FILTER_RANGE  : std_logic_vector(2 downto 0)
    );
    port (
      PACKAGEPIN   : in  std_logic;
      PLLOUTGLOBAL : out std_logic;
      RESETB       : in  std_logic;
      BYPASS       : in  std_logic
    );
  end component;
  signal pixclk : std_logic;
begin
  pll : SB_PLL40_PAD
    generic map (DIVR => "0000", DIVF => "1000010", DIVQ => "101",
                 FILTER_RANGE => "001")
    port map (PACKAGEPIN => CLK, PLLOUTGLOBAL => pixclk, RESETB => '1',
              BYPASS => '0');

  image : entity work.vga_image
    generic map (COLUMNS => COLUMNS, ROWS => ROWS, COLORS => COLORS)
    port map (clk => pixclk, r => R, g => G, b => B, hsync_n => HS,
              vsync_n => VS);
end rtl;
