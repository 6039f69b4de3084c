-- Simulates the design until one whole frame has gone by and rebuilds it
-- from the syncs and the colour pins alone, as a monitor would: a line's
-- pixels begin 48 pixels after its hsync ends, and the frame's first line
-- 33 lines after its vsync ends. Writes the frame to OUTFILE as a plain PPM
-- (levels 0 to 15) and fails on a wrong sync length, a wrong frame length
-- or colour in the blanking.
--
-- With CLOCKS = 1 the design is vga_image on a 25 MHz pixel clock; with
-- more, it is the Basys 3's basys3_board on its 100 MHz clock, looked at
-- once every CLOCKS clocks: a pixel rate other than 100 MHz / CLOCKS shows
-- as wrong sync and frame lengths.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;
  use STD.TEXTIO.ALL;

entity vga_capture_tb is
  generic (
    COLUMNS : positive := 64;
    ROWS    : positive := 48;
    CLOCKS  : positive := 1;
    COLORS  : positive := 256;
    OUTFILE : string := "frame.ppm"
  );
end vga_capture_tb;

architecture sim of vga_capture_tb is
  signal clk : std_logic := '0';
  signal r, g, b : std_logic_vector(3 downto 0);
  signal hsync_n, vsync_n : std_logic;
  signal done : boolean := false;
begin
  pixelclock : if CLOCKS = 1 generate
    dut : entity work.vga_image
      generic map (COLUMNS => COLUMNS, ROWS => ROWS, COLORS => COLORS)
      port map (clk => clk, r => r, g => g, b => b, hsync_n => hsync_n,
                vsync_n => vsync_n);
    clk <= not clk after 20 ns when not done;
  end generate;
  board : if CLOCKS > 1 generate
    dut : entity work.basys3_board
      generic map (COLUMNS => COLUMNS, ROWS => ROWS, COLORS => COLORS)
      port map (CLK => clk, R => r, G => g, B => b, HS => hsync_n,
                VS => vsync_n);
    clk <= not clk after 5 ns when not done;
  end generate;

  watch : process
    file ppm : text;
    variable l : line;
    variable pixels, hlow, vlow, since, lines : natural := 0;
    variable lastvfall : integer := -1;
    variable synced : boolean := false;
    variable prevh, prevv : std_logic := '1';
    variable black : boolean;
  begin
    file_open(ppm, OUTFILE, write_mode);
    write(l, string'("P3")); writeline(ppm, l);
    write(l, string'("640 480")); writeline(ppm, l);
    write(l, string'("15")); writeline(ppm, l);
    loop
      for i in 1 to CLOCKS loop
        wait until rising_edge(clk);
      end loop;
      pixels := pixels + 1;
      since := since + 1;
      black := r = "0000" and g = "0000" and b = "0000";
      -- The syncs: 96 pixels of hsync, two lines of vsync, 420000 pixels
      -- from one vsync to the next.
      if hsync_n = '0' then hlow := hlow + 1; end if;
      if vsync_n = '0' then vlow := vlow + 1; end if;
      if prevh = '0' and hsync_n = '1' then
        assert hlow = 96 report "hsync de " & integer'image(hlow) &
          " pixeles" severity failure;
        hlow := 0;
        since := 0;
        lines := lines + 1;
      end if;
      if prevv = '1' and vsync_n = '0' then
        assert lastvfall < 0 or pixels - lastvfall = 420000
          report "cuadro de " & integer'image(pixels - lastvfall) &
          " pixeles" severity failure;
        lastvfall := pixels;
      end if;
      if prevv = '0' and vsync_n = '1' then
        assert vlow = 1600 report "vsync de " & integer'image(vlow) &
          " pixeles" severity failure;
        vlow := 0;
        if synced then exit; end if;
        synced := true;
        lines := 0;
      end if;
      prevh := hsync_n;
      prevv := vsync_n;
      if synced then
        if lines >= 33 and lines < 513 and since >= 48 and since < 688 then
          write(l, to_integer(unsigned(r)));
          write(l, ' ');
          write(l, to_integer(unsigned(g)));
          write(l, ' ');
          write(l, to_integer(unsigned(b)));
          writeline(ppm, l);
        else
          assert black report "color en el borrado, linea " &
            integer'image(lines) & ", pixel " & integer'image(since)
            severity failure;
        end if;
        -- The whole frame has been written by the end of its last line.
        if lines = 513 then exit; end if;
      end if;
    end loop;
    file_close(ppm);
    report "cuadro capturado en " & OUTFILE;
    done <= true;
    wait;
  end process;
end sim;
