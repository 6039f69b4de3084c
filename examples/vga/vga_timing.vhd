-- 640 x 480 at 60 Hz: 800 pixels a line (640 shown, 16 front porch, 96 of
-- sync, 48 back porch) and 525 lines a frame (480, 10, 2, 33), both syncs
-- low-active, for a pixel clock of about 25.175 MHz. The scan steps on the
-- clocks where ce is high.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;

entity vga_timing is
  port (
    clk     : in  std_logic;
    ce      : in  std_logic := '1';
    h       : out natural range 0 to 799;  -- column of the scan
    v       : out natural range 0 to 524;  -- line of the scan
    hsync_n : out std_logic;
    vsync_n : out std_logic;
    visible : out std_logic                -- inside the 640 x 480
  );
end vga_timing;

architecture rtl of vga_timing is
  signal hc : natural range 0 to 799 := 0;
  signal vc : natural range 0 to 524 := 0;
begin
  process (clk)
  begin
    if rising_edge(clk) and ce = '1' then
      if hc = 799 then
        hc <= 0;
        if vc = 524 then
          vc <= 0;
        else
          vc <= vc + 1;
        end if;
      else
        hc <= hc + 1;
      end if;
    end if;
  end process;

  h <= hc;
  v <= vc;
  hsync_n <= '0' when hc >= 656 and hc < 752 else '1';
  vsync_n <= '0' when vc >= 490 and vc < 492 else '1';
  visible <= '1' when hc < 640 and vc < 480 else '0';
end rtl;
