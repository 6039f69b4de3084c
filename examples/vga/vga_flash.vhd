-- A picture streamed from the board's SPI flash to 640 x 480, so that its
-- size is bounded by the screen and the flash's bandwidth rather than by
-- the block RAM: the picture is not in the bitstream, and pixmem bin
-- writes it to the flash at 1 MiB (iceprog -o 1M imagen.bin).
--
-- After configuration the design wakes the flash (0xAB, then a wait past
-- its 3 us tRES1), on the quad board sets the quad-enable bit with the
-- volatile status write (0x50, then 0x31 0x02, which wears nothing),
-- reads the 64-byte header at 1 MiB, and from then on reads each picture
-- row into one half of a line buffer in block RAM while the screen shows
-- the row before from the other half. A header that is not valid for this
-- board shows colour bars instead of noise.
--
-- QUAD (the iCEBreaker's 25Q128): the fast read quad I/O, 0xEB, 4 bits a
-- clock: 8 clocks of command, 6 of address, 2 of mode bits (0x00, no
-- continuous mode) and 4 dummy ones, then a nibble a clock. Otherwise (the
-- HX8K breakout's 25Q032, IO2 and IO3 unwired): the dual output read,
-- 0x3B, 2 bits a clock after 8 clocks of command, 24 of address and 8
-- dummy ones. SCK runs at the pixel clock: flash_sck marks the clocks in
-- whose second half the board's DDR output cell raises SCK, so the flash
-- samples what we drive at the middle of the clock and sends on the
-- falling edge, which is our rising one; we take what it sent a clock
-- later.
--
-- Modes (bits a pixel in the header): 1, 2 and 4 with a palette of 16
-- RGB444 colours from the header, up to 640 x 480; 12, RGB444 itself, up
-- to 320 x 240 with each pixel shown twice across and each row on two
-- lines. The quad board shows all four, the dual board 1 and 2. A row is
-- fetched while the row two before it is no longer shown: from the start
-- of the blanking of its last line, one line and its blanking (a line of
-- 800 clocks, 640 of them shown) before it is needed.
library IEEE;
  use IEEE.STD_LOGIC_1164.ALL;
  use IEEE.NUMERIC_STD.ALL;

entity vga_flash is
  generic (
    QUAD : boolean := true
  );
  port (
    clk        : in  std_logic;  -- the pixel clock
    r, g, b    : out std_logic_vector(3 downto 0);
    hsync_n    : out std_logic;
    vsync_n    : out std_logic;
    flash_sck  : out std_logic;  -- SCK pulses in the second half of the clock
    flash_ss_n : out std_logic;
    flash_out  : out std_logic_vector(3 downto 0);
    flash_oe   : out std_logic_vector(3 downto 0);
    flash_in   : in  std_logic_vector(3 downto 0)
  );
end vga_flash;

architecture rtl of vga_flash is
  constant BASE : unsigned(23 downto 0) := x"100000";
  -- The clock, counted from a command's first, whose captured input holds
  -- the first data: the output registers' clock, the read's 20 or 40
  -- input clocks, the clock in which the flash sends after the last of
  -- their falling edges, and the one that captures it.
  function first return natural is
  begin
    if QUAD then return 22; end if;
    return 42;
  end function;

  -- The scan.
  signal h : natural range 0 to 799;
  signal v : natural range 0 to 524;
  signal hs0, vs0, visible : std_logic;

  -- The header.
  type palette_t is array (0 to 15) of std_logic_vector(11 downto 0);
  signal palette : palette_t := (others => (others => '0'));
  signal good : std_logic := '1';  -- the magic and version so far
  signal valid : std_logic := '0';
  signal bpp : unsigned(7 downto 0) := (others => '0');
  signal columns, rows, stride : unsigned(15 downto 0) := (others => '0');
  signal entry : std_logic_vector(7 downto 0) := (others => '0');
  -- What the header gives the scan, worked out once.
  signal double : std_logic := '0';  -- 12 bits a pixel, each shown twice
  signal wshift : natural range 0 to 4 := 0;  -- a word's pixels, as a shift
  signal dispw, disph : unsigned(10 downto 0) := (others => '0');
  signal left, top : unsigned(10 downto 0) := (others => '0');
  signal words : unsigned(9 downto 0) := (others => '0');  -- a row's

  -- The flash's commands; each command state begins with n = 0.
  type state_t is (wake, rest, enable, status, header, check, idle, row,
                   gap);
  signal state : state_t := wake;
  signal nextstate : state_t := rest;  -- the state that a gap leads to
  signal n : unsigned(11 downto 0) := (others => '0');
  signal bits : std_logic_vector(31 downto 0) := x"AB000000";
  signal sck, ss_n : std_logic := '1';
  signal dout : std_logic_vector(3 downto 0) := (others => '1');
  signal doe : std_logic_vector(3 downto 0) := (others => '0');
  signal inq : std_logic_vector(3 downto 0) := (others => '0');
  signal half : std_logic_vector(1 downto 0) := (others => '0');
  signal nib : std_logic_vector(3 downto 0);
  signal nibok : std_logic;
  signal hnib : unsigned(6 downto 0) := (others => '0');  -- header nibbles

  -- The rows to fetch.
  signal pending : unsigned(1 downto 0) := (others => '0');
  signal frow : unsigned(8 downto 0) := (others => '0');
  signal faddr : unsigned(23 downto 0) := (others => '0');
  signal done : std_logic := '0';
  signal rowends : std_logic := '0';

  -- The line buffer: two halves of 512 words of 16 bits, a row in each.
  type buffer_t is array (0 to 1023) of std_logic_vector(15 downto 0);
  signal linebuf : buffer_t;
  signal wword : std_logic_vector(11 downto 0) := (others => '0');
  signal wnib : unsigned(1 downto 0) := (others => '0');
  signal widx : unsigned(8 downto 0) := (others => '0');
  signal we : std_logic := '0';
  signal waddr, raddr : unsigned(9 downto 0) := (others => '0');
  signal wdata, rdata : std_logic_vector(15 downto 0) := (others => '0');

  -- Where the scan is in the picture.
  signal relh, relv : unsigned(10 downto 0);
  signal insideh, insidev, lastline : std_logic;
  signal px, py : unsigned(10 downto 0);
  -- The pixel at the scan a clock later, beside the word that holds it.
  signal sub1 : unsigned(3 downto 0) := (others => '0');
  signal inside1, hs1, vs1, visible1 : std_logic := '0';
  signal bar1 : std_logic_vector(2 downto 0) := (others => '0');
  signal index : std_logic_vector(3 downto 0);
  -- And a clock later again, the index in a register before the palette.
  signal index2 : std_logic_vector(3 downto 0) := (others => '0');
  signal direct2 : std_logic_vector(11 downto 0) := (others => '0');
  signal inside2, hs2, vs2, visible2 : std_logic := '0';
  signal bar2 : std_logic_vector(2 downto 0) := (others => '0');
  signal colour : std_logic_vector(11 downto 0);
  signal red, green, blue : std_logic_vector(7 downto 0);

  -- The header's first ten nibbles: "PXRF" and version 1.
  type nibbles_t is array (0 to 9) of std_logic_vector(3 downto 0);
  constant MAGIC : nibbles_t := (x"5", x"0", x"5", x"8", x"5", x"2", x"4",
                                 x"6", x"0", x"1");
  -- A read: 0xEB or 0x3B and the address.
  function readbits(a : unsigned(23 downto 0)) return std_logic_vector is
  begin
    if QUAD then return x"EB" & std_logic_vector(a); end if;
    return x"3B" & std_logic_vector(a);
  end function;
begin
  timing : entity work.vga_timing
    port map (clk => clk, h => h, v => v, hsync_n => hs0, vsync_n => vs0,
              visible => visible);

  ---------------------------------------------------------------------------
  -- The flash side.

  -- The pins, registered: chip select low and SCK running in the command
  -- states; IO0 carries the command, and on the quad board the address and
  -- mode bits go out on all four lines from the read's ninth clock to its
  -- sixteenth; the flash's lines are let go before it sends. IO2 and IO3,
  -- WP# and HOLD# while quad enable is clear, stay high otherwise, except
  -- in a gap, where the flash may still be letting go of them.
  process (clk)
    variable active, reading : boolean;
  begin
    if rising_edge(clk) then
      active := state = wake or state = enable or state = status or
                state = header or state = row;
      reading := state = header or state = row;
      ss_n <= '1';
      sck <= '0';
      doe <= "1100";
      dout <= "1111";
      if state = gap then doe <= "0000"; end if;
      if active then
        ss_n <= '0';
        sck <= '1';
        dout <= "11" & '0' & bits(31);
        doe <= "1101";
        if reading then
          if QUAD and n >= 8 then
            dout <= bits(31 downto 28);
            doe <= "1111";
            if n >= 16 then doe <= "0000"; end if;
          elsif not QUAD and n >= 32 then
            doe <= "1100";
          end if;
        end if;
      end if;
    end if;
  end process;
  flash_sck <= sck;
  flash_ss_n <= ss_n;
  flash_out <= dout;
  flash_oe <= doe;

  -- What the flash sent, a nibble at a time: a clock's 4 bits on the quad
  -- board, two clocks' 2 bits on the dual one, high bits first.
  process (clk)
  begin
    if rising_edge(clk) then
      inq <= flash_in;
      half <= inq(1 downto 0);
    end if;
  end process;
  nibq : if QUAD generate
    nib <= inq;
    nibok <= '1' when (state = header or state = row) and n >= first
             else '0';
  end generate;
  nibd : if not QUAD generate
    nib <= half & inq(1 downto 0);
    nibok <= '1' when (state = header or state = row) and n >= first + 1
                      and n(0) = '1' else '0';
  end generate;

  process (clk)
    variable dw, dh : unsigned(10 downto 0);
    variable more : boolean;
  begin
    if rising_edge(clk) then
      n <= n + 1;
      we <= '0';
      done <= '0';
      -- The next command bit, or on the quad lines the next nibble.
      if QUAD and (state = header or state = row) and n >= 8 then
        bits <= bits(27 downto 0) & x"0";
      else
        bits <= bits(30 downto 0) & '0';
      end if;
      -- 0xAB, then 256 clocks (10 us), past tRES1.
      if state = wake then
        if n = 7 then
          state <= gap;
          nextstate <= rest;
        end if;
      elsif state = rest then
        if n = 255 then
          n <= (others => '0');
          if QUAD then
            bits <= x"50000000";
            state <= enable;
          else
            bits <= readbits(BASE);
            state <= header;
          end if;
        end if;
      -- 0x50, then 0x31 0x02: quad enable in the volatile status bits.
      elsif state = enable then
        if n = 7 then
          state <= gap;
          nextstate <= status;
        end if;
      elsif state = status then
        if n = 15 then
          state <= gap;
          nextstate <= header;
        end if;
      elsif state = header then
        if nibok = '1' then
          hnib <= hnib + 1;
          if hnib < 10 and nib /= MAGIC(to_integer(hnib)) then
            good <= '0';
          end if;
          if hnib >= 10 and hnib < 12 then
            bpp <= bpp(3 downto 0) & unsigned(nib);
          end if;
          if hnib >= 12 and hnib < 16 then
            columns <= columns(11 downto 0) & unsigned(nib);
          end if;
          if hnib >= 16 and hnib < 20 then
            rows <= rows(11 downto 0) & unsigned(nib);
          end if;
          if hnib >= 20 and hnib < 24 then
            stride <= stride(11 downto 0) & unsigned(nib);
          end if;
          -- Palette entries of 0x0RGB, the first shifted to the bottom.
          entry <= entry(3 downto 0) & nib;
          if hnib >= 32 and hnib(1 downto 0) = "11" then
            palette <= palette(1 to 15) & std_logic_vector'(entry & nib);
          end if;
          if hnib = 95 then
            state <= gap;
            nextstate <= check;
          end if;
        end if;
      -- What the scan needs from the header; valid only when the mode
      -- and the size are this board's.
      elsif state = check then
        double <= '0';
        dw := columns(10 downto 0);
        dh := rows(10 downto 0);
        if bpp = 12 then
          double <= '1';
          wshift <= 0;
          words <= columns(9 downto 0);
          dw := columns(9 downto 0) & '0';
          dh := rows(9 downto 0) & '0';
        elsif bpp = 4 then
          wshift <= 2;
          words <= resize(shift_right(columns(10 downto 0) + 3, 2), 10);
        elsif bpp = 2 then
          wshift <= 3;
          words <= resize(shift_right(columns(10 downto 0) + 7, 3), 10);
        else
          wshift <= 4;
          words <= resize(shift_right(columns(10 downto 0) + 15, 4), 10);
        end if;
        dispw <= dw;
        disph <= dh;
        left <= shift_right(640 - dw, 1);
        top <= shift_right(480 - dh, 1);
        if good = '1' and columns /= 0 and rows /= 0 and
           ((bpp = 12 and QUAD and columns <= 320 and rows <= 240) or
            ((bpp = 1 or bpp = 2 or (bpp = 4 and QUAD)) and
             columns <= 640 and rows <= 480)) then
          valid <= '1';
        end if;
        state <= idle;
      elsif state = idle then
        n <= (others => '0');
        wnib <= "00";
        widx <= (others => '0');
        bits <= readbits(faddr);
        if pending /= 0 then state <= row; end if;
      -- A row's words into the half of its parity: four nibbles a word,
      -- or a 12-bit pixel's three.
      elsif state = row then
        if nibok = '1' then
          wword <= wword(7 downto 0) & nib;
          wnib <= wnib + 1;
          if wnib = 3 or (double = '1' and wnib = 2) then
            wnib <= "00";
            we <= '1';
            if double = '1' then
              wdata <= x"0" & wword(7 downto 0) & nib;
            else
              wdata <= wword & nib;
            end if;
            waddr <= frow(0) & widx;
            widx <= widx + 1;
            if widx + 1 = words then
              state <= gap;
              nextstate <= idle;
              done <= '1';
            end if;
          end if;
        end if;
      -- Chip select high for three clocks: the flash lets go of its lines
      -- before we drive them again, and waits its tSHSL.
      elsif state = gap then
        if n >= 2 then
          n <= (others => '0');
          state <= nextstate;
          if nextstate = header then bits <= readbits(BASE); end if;
          if nextstate = status then bits <= x"31020000"; end if;
        end if;
      end if;
      if (state = wake and n = 7) or (state = enable and n = 7) or
         (state = status and n = 15) or (state = header and nibok = '1' and
         hnib = 95) or (state = row and nibok = '1' and widx + 1 = words and
         (wnib = 3 or (double = '1' and wnib = 2))) then
        n <= (others => '0');
      end if;

      -- The rows: the first two in the blanking after the picture, one
      -- more as each row's last line ends, the row two after it.
      -- Whether this line ends a row that has one two rows after it,
      -- registered: it is read at the line's column 656, where the line is
      -- the same as a clock before.
      rowends <= '0';
      if valid = '1' and lastline = '1' and
         resize(py, 12) + 2 < resize(rows, 12) then
        rowends <= '1';
      end if;
      more := rowends = '1' and h = 656;
      if valid = '1' and v = 480 and h = 656 then
        frow <= (others => '0');
        faddr <= BASE + 64;
        if rows = 1 then pending <= "01"; else pending <= "10"; end if;
      elsif done = '1' then
        frow <= frow + 1;
        faddr <= faddr + stride;
        if not more then pending <= pending - 1; end if;
      elsif more then
        pending <= pending + 1;
      end if;
    end if;
  end process;

  process (clk)
  begin
    if rising_edge(clk) then
      if we = '1' then
        linebuf(to_integer(waddr)) <= wdata;
      end if;
      rdata <= linebuf(to_integer(raddr));
    end if;
  end process;

  ---------------------------------------------------------------------------
  -- The screen side.

  relh <= to_unsigned(h, 11) - left;
  relv <= to_unsigned(v, 11) - top;
  insideh <= '1' when to_unsigned(h, 11) >= left and relh < dispw else '0';
  insidev <= '1' when to_unsigned(v, 11) >= top and relv < disph else '0';
  lastline <= insidev and (not double or relv(0));
  px <= shift_right(relh, 1) when double = '1' else relh;
  py <= shift_right(relv, 1) when double = '1' else relv;
  raddr <= py(0) & resize(shift_right(px, wshift), 9);

  process (clk)
  begin
    if rising_edge(clk) then
      sub1 <= px(3 downto 0);
      inside1 <= insideh and insidev and visible and valid;
      visible1 <= visible;
      bar1 <= std_logic_vector(to_unsigned(h, 10)(8 downto 6));
      hs1 <= hs0;
      vs1 <= vs0;
    end if;
  end process;

  -- The pixel's index in its word, the first pixel in the top bits.
  process (rdata, sub1, wshift)
    variable k : natural range 0 to 15;
  begin
    index <= (others => '0');
    if wshift = 2 then
      k := to_integer(sub1(1 downto 0));
      index <= rdata(15 - 4 * k downto 12 - 4 * k);
    elsif wshift = 3 then
      k := to_integer(sub1(2 downto 0));
      index(1 downto 0) <= rdata(15 - 2 * k downto 14 - 2 * k);
    else
      k := to_integer(sub1);
      index(0) <= rdata(15 - k);
    end if;
  end process;
  process (clk)
  begin
    if rising_edge(clk) then
      index2 <= index;
      direct2 <= rdata(11 downto 0);
      inside2 <= inside1;
      visible2 <= visible1;
      bar2 <= bar1;
      hs2 <= hs1;
      vs2 <= vs1;
    end if;
  end process;
  colour <= direct2 when double = '1'
            else palette(to_integer(unsigned(index2)));

  -- No valid header: eight bars of the colours of 3 bits.
  process (colour, valid, bar2)
  begin
    red <= colour(11 downto 8) & "0000";
    green <= colour(7 downto 4) & "0000";
    blue <= colour(3 downto 0) & "0000";
    if valid = '0' then
      red <= (others => bar2(0));
      green <= (others => bar2(1));
      blue <= (others => bar2(2));
    end if;
  end process;

  stage : entity work.vga_output
    port map (clk => clk, ce => '1',
              inside => inside2 or (visible2 and not valid), hs => hs2,
              vs => vs2, red => red, green => green, blue => blue, r => r,
              g => g, b => b, hsync_n => hsync_n, vsync_n => vsync_n);
end rtl;
