-- The iCE40 boards' 12 MHz clock through the PLL to the pixel clock:
-- icepll -i 12 -o 25.175 gives DIVR 0, DIVF 66, DIVQ 5 and FILTER_RANGE 1,
-- that is 25.125 MHz, well within what a monitor accepts for 640 x 480.
-- The feedback path is the primitives' default, SIMPLE. PAD selects
-- SB_PLL40_PAD (the clock pin feeds the PLL directly, as on the
-- iCEBreaker) or SB_PLL40_CORE (the clock comes through the fabric).
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity ice40_board is
  generic (
    COLUMNS : positive;
    ROWS    : positive;
    PAD     : boolean := true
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
  component SB_PLL40_CORE
    generic (
      DIVR          : std_logic_vector(3 downto 0);
      DIVF          : std_logic_vector(6 downto 0);
      DIVQ          : std_logic_vector(2 downto 0);
      FILTER_RANGE  : std_logic_vector(2 downto 0)
    );
    port (
      REFERENCECLK : in  std_logic;
      PLLOUTGLOBAL : out std_logic;
      RESETB       : in  std_logic;
      BYPASS       : in  std_logic
    );
  end component;
  signal pixclk : std_logic;
begin
  frompad : if PAD generate
    pll : SB_PLL40_PAD
      generic map (DIVR => "0000", DIVF => "1000010", DIVQ => "101",
                   FILTER_RANGE => "001")
      port map (PACKAGEPIN => CLK, PLLOUTGLOBAL => pixclk, RESETB => '1',
                BYPASS => '0');
  end generate;
  fromfabric : if not PAD generate
    pll : SB_PLL40_CORE
      generic map (DIVR => "0000", DIVF => "1000010", DIVQ => "101",
                   FILTER_RANGE => "001")
      port map (REFERENCECLK => CLK, PLLOUTGLOBAL => pixclk, RESETB => '1',
                BYPASS => '0');
  end generate;

  image : entity work.vga_image
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => pixclk, r => R, g => G, b => B, hsync_n => HS,
              vsync_n => VS);
end rtl;
