-- The flash design on the two iCE40 boards: the 12 MHz clock through the
-- PLL to the pixel clock, with ice40_pll.vhd's parameters (12 MHz x 67 /
-- 32 = 25.125 MHz), the VGA pins of icebreaker.pcf and hx8k.pcf, and the
-- flash's pins through SB_IO cells: SCK from a DDR output cell, high in
-- the second half of each clock that the design marks, and each data line
-- a tristate output beside its input. The iCEBreaker's PLL sits on the
-- clock pad (SB_PLL40_PAD); the HX8K breakout's clock pin reaches one
-- only through the fabric (SB_PLL40_CORE).
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity flash_pins is
  generic (LINES : positive);
  port (
    clk        : in    std_logic;
    sck, ss_n  : in    std_logic;
    dout, doe  : in    std_logic_vector(3 downto 0);
    din        : out   std_logic_vector(3 downto 0);
    FLASH_SCK  : inout std_logic;
    FLASH_SS   : out   std_logic;
    FLASH_IO   : inout std_logic_vector(LINES - 1 downto 0)
  );
end flash_pins;

architecture rtl of flash_pins is
  component SB_IO
    generic (PIN_TYPE : std_logic_vector(5 downto 0));
    port (
      PACKAGE_PIN   : inout std_logic;
      CLOCK_ENABLE  : in    std_logic;
      OUTPUT_CLK    : in    std_logic;
      OUTPUT_ENABLE : in    std_logic;
      D_OUT_0       : in    std_logic;
      D_OUT_1       : in    std_logic;
      D_IN_0        : out   std_logic
    );
  end component;
begin
  -- PIN_OUTPUT_DDR: D_OUT_0 while the clock is high, D_OUT_1 while low.
  clock : SB_IO
    generic map (PIN_TYPE => "010001")
    port map (PACKAGE_PIN => FLASH_SCK, CLOCK_ENABLE => '1',
              OUTPUT_CLK => clk,
              OUTPUT_ENABLE => '1', D_OUT_0 => '0', D_OUT_1 => sck,
              D_IN_0 => open);
  FLASH_SS <= ss_n;
  -- PIN_OUTPUT_TRISTATE with PIN_INPUT.
  data : for i in 0 to LINES - 1 generate
    line : SB_IO
      generic map (PIN_TYPE => "101001")
      port map (PACKAGE_PIN => FLASH_IO(i), CLOCK_ENABLE => '1',
                OUTPUT_CLK => clk,
                OUTPUT_ENABLE => doe(i), D_OUT_0 => dout(i), D_OUT_1 => '0',
                D_IN_0 => din(i));
  end generate;
  unwired : for i in LINES to 3 generate
    din(i) <= '1';
  end generate;
end rtl;

library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity icebreaker_flash is
  port (
    CLK       : in    std_logic;  -- 12 MHz
    R, G, B   : out   std_logic_vector(3 downto 0);
    HS, VS    : out   std_logic;
    FLASH_SCK : inout std_logic;
    FLASH_SS  : out   std_logic;
    FLASH_IO0, FLASH_IO1, FLASH_IO2, FLASH_IO3 : inout std_logic
  );
end icebreaker_flash;

architecture rtl of icebreaker_flash is
  component SB_PLL40_PAD
    generic (
      DIVR         : std_logic_vector(3 downto 0);
      DIVF         : std_logic_vector(6 downto 0);
      DIVQ         : std_logic_vector(2 downto 0);
      FILTER_RANGE : std_logic_vector(2 downto 0)
    );
    port (
      PACKAGEPIN   : in  std_logic;
      PLLOUTGLOBAL : out std_logic;
      RESETB       : in  std_logic;
      BYPASS       : in  std_logic
    );
  end component;
  signal pixclk, sck, ss_n : std_logic;
  signal dout, doe, din : std_logic_vector(3 downto 0);
  signal io : std_logic_vector(3 downto 0);
begin
  pll : SB_PLL40_PAD
    generic map (DIVR => "0000", DIVF => "1000010", DIVQ => "101",
                 FILTER_RANGE => "001")
    port map (PACKAGEPIN => CLK, PLLOUTGLOBAL => pixclk, RESETB => '1',
              BYPASS => '0');
  image : entity work.vga_flash
    generic map (QUAD => true)
    port map (clk => pixclk, r => R, g => G, b => B, hsync_n => HS,
              vsync_n => VS, flash_sck => sck, flash_ss_n => ss_n,
              flash_out => dout, flash_oe => doe, flash_in => din);
  pins : entity work.flash_pins
    generic map (LINES => 4)
    port map (clk => pixclk, sck => sck, ss_n => ss_n, dout => dout,
              doe => doe, din => din, FLASH_SCK => FLASH_SCK,
              FLASH_SS => FLASH_SS, FLASH_IO(0) => FLASH_IO0,
              FLASH_IO(1) => FLASH_IO1, FLASH_IO(2) => FLASH_IO2,
              FLASH_IO(3) => FLASH_IO3);
end rtl;

library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity hx8k_flash is
  port (
    CLK       : in    std_logic;  -- 12 MHz
    R, G, B   : out   std_logic_vector(3 downto 0);
    HS, VS    : out   std_logic;
    FLASH_SCK : inout std_logic;
    FLASH_SS  : out   std_logic;
    FLASH_IO0, FLASH_IO1 : inout std_logic
  );
end hx8k_flash;

architecture rtl of hx8k_flash is
  component SB_PLL40_CORE
    generic (
      DIVR         : std_logic_vector(3 downto 0);
      DIVF         : std_logic_vector(6 downto 0);
      DIVQ         : std_logic_vector(2 downto 0);
      FILTER_RANGE : std_logic_vector(2 downto 0)
    );
    port (
      REFERENCECLK : in  std_logic;
      PLLOUTGLOBAL : out std_logic;
      RESETB       : in  std_logic;
      BYPASS       : in  std_logic
    );
  end component;
  signal pixclk, sck, ss_n : std_logic;
  signal dout, doe, din : std_logic_vector(3 downto 0);
begin
  pll : SB_PLL40_CORE
    generic map (DIVR => "0000", DIVF => "1000010", DIVQ => "101",
                 FILTER_RANGE => "001")
    port map (REFERENCECLK => CLK, PLLOUTGLOBAL => pixclk, RESETB => '1',
              BYPASS => '0');
  image : entity work.vga_flash
    generic map (QUAD => false)
    port map (clk => pixclk, r => R, g => G, b => B, hsync_n => HS,
              vsync_n => VS, flash_sck => sck, flash_ss_n => ss_n,
              flash_out => dout, flash_oe => doe, flash_in => din);
  pins : entity work.flash_pins
    generic map (LINES => 2)
    port map (clk => pixclk, sck => sck, ss_n => ss_n, dout => dout,
              doe => doe, din => din, FLASH_SCK => FLASH_SCK,
              FLASH_SS => FLASH_SS, FLASH_IO(0) => FLASH_IO0,
              FLASH_IO(1) => FLASH_IO1);
end rtl;
