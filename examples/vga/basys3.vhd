-- The Basys 3: the pixel logic runs on the 100 MHz clock and steps on one
-- clock in four, a 25 MHz pixel rate, close enough to 25.175 MHz for any
-- monitor. One clock and an enable need no generated-clock constraint:
-- the XDC's 100 MHz period covers every path.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity basys3_board is
  generic (
    COLUMNS : positive;
    ROWS    : positive;
    COLORS  : positive := 256  -- the palette's size (vga_indexed.vhd)
  );
  port (
    CLK     : in  std_logic;  -- 100 MHz
    R, G, B : out std_logic_vector(3 downto 0);
    HS, VS  : out std_logic
  );
end basys3_board;

architecture rtl of basys3_board is
  constant DIVIDE : positive := 4;  -- clocks a pixel: 100 MHz / 4
  signal count : natural range 0 to DIVIDE - 1 := 0;
  signal ce : std_logic := '0';
begin
  process (CLK)
  begin
    if rising_edge(CLK) then
      if count = DIVIDE - 1 then
        count <= 0;
        ce <= '1';
      else
        count <= count + 1;
        ce <= '0';
      end if;
    end if;
  end process;

  image : entity work.vga_image
    generic map (COLUMNS => COLUMNS, ROWS => ROWS, CLOCKS => DIVIDE,
                 COLORS => COLORS)
    port map (clk => CLK, ce => ce, r => R, g => G, b => B, hsync_n => HS,
              vsync_n => VS);
end rtl;
