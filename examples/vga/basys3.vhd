-- The Basys 3's 100 MHz clock divided by 4: a 25 MHz pixel clock, close
-- enough to 25.175 MHz for any monitor.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;

entity basys3_board is
  generic (
    COLUMNS : positive;
    ROWS    : positive
  );
  port (
    CLK     : in  std_logic;  -- 100 MHz
    R, G, B : out std_logic_vector(3 downto 0);
    HS, VS  : out std_logic
  );
end basys3_board;

architecture rtl of basys3_board is
  signal count : unsigned(1 downto 0) := "00";
begin
  process (CLK)
  begin
    if rising_edge(CLK) then
      count <= count + 1;
    end if;
  end process;

  image : entity work.vga_image
    generic map (COLUMNS => COLUMNS, ROWS => ROWS)
    port map (clk => count(1), r => R, g => G, b => B, hsync_n => HS,
              vsync_n => VS);
end rtl;
