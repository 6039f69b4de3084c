// One frame of the flash design, rebuilt from the syncs and colour pins as
// netlist_capture_tb.v does and written to frame.ppm, with the board's
// flash chip modelled (examples/vga/flash_model.v) and loaded with the
// image that +flash=FILE names. QUAD 1: the iCEBreaker and its 25Q128
// kind; 0: the HX8K breakout and its 25Q032 kind, whose IO2 and IO3 the
// board pulls up. The design is module top, as icebox_vlog rebuilds it
// from the routed .asc with the PLL replaced by a wire, so that CLK is the
// pixel clock; with RTL defined it is GHDL's synthesis of the board's
// entity, named by TOP. A wrong sync or frame length, colour in the
// blanking, or a command the flash refuses prints a line that begins with
// FALLO and ends the run.
`timescale 1ns / 1ps
module flash_capture_tb;
  parameter QUAD = 1;
  reg clk = 0;
  wire [3:0] r, g, b;
  wire hs, vs, sck, ss;
  wire io0, io1, io2, io3;
  wire [31:0] reads;  // the flash's reads begun

  generate
    if (QUAD) begin : ib
`ifdef RTL
      icebreaker_flash dut (
        .CLK(clk), .R(r), .G(g), .B(b), .HS(hs), .VS(vs),
        .FLASH_SCK(sck), .FLASH_SS(ss), .FLASH_IO0(io0), .FLASH_IO1(io1),
        .FLASH_IO2(io2), .FLASH_IO3(io3));
`else
      top dut (
        .CLK(clk), .HS(hs), .VS(vs),
        .\R[0] (r[0]), .\R[1] (r[1]), .\R[2] (r[2]), .\R[3] (r[3]),
        .\G[0] (g[0]), .\G[1] (g[1]), .\G[2] (g[2]), .\G[3] (g[3]),
        .\B[0] (b[0]), .\B[1] (b[1]), .\B[2] (b[2]), .\B[3] (b[3]),
        .FLASH_SCK(sck), .FLASH_SS(ss), .FLASH_IO0(io0), .FLASH_IO1(io1),
        .FLASH_IO2(io2), .FLASH_IO3(io3));
`endif
      flash_25q128 chip (sck, ss, io0, io1, io2, io3);
      assign reads = chip.chip.reads;
    end else begin : hx
`ifdef RTL
      hx8k_flash dut (
        .CLK(clk), .R(r), .G(g), .B(b), .HS(hs), .VS(vs),
        .FLASH_SCK(sck), .FLASH_SS(ss), .FLASH_IO0(io0), .FLASH_IO1(io1));
`else
      top dut (
        .CLK(clk), .HS(hs), .VS(vs),
        .\R[0] (r[0]), .\R[1] (r[1]), .\R[2] (r[2]), .\R[3] (r[3]),
        .\G[0] (g[0]), .\G[1] (g[1]), .\G[2] (g[2]), .\G[3] (g[3]),
        .\B[0] (b[0]), .\B[1] (b[1]), .\B[2] (b[2]), .\B[3] (b[3]),
        .FLASH_SCK(sck), .FLASH_SS(ss), .FLASH_IO0(io0), .FLASH_IO1(io1));
`endif
      pullup (io2);
      pullup (io3);
      flash_25q032 chip (sck, ss, io0, io1, io2, io3);
      assign reads = chip.chip.reads;
    end
  endgenerate

  // 25.125 MHz, the PLL's clock.
  always #19.9 clk = !clk;

  integer f, pixels = 0, hlow = 0, vlow = 0, since = 0, lines = 0;
  integer lastvfall = -1, skip = 0;
  reg synced = 0, prevh = 1, prevv = 1;

  task fail(input [8 * 40 - 1:0] what, input integer n);
    begin
      $display("FALLO: %0s %0d", what, n);
      $finish;
    end
  endtask

  // +saltar=N: N frames pass before the one captured.
  initial begin
    if (!$value$plusargs("saltar=%d", skip)) skip = 0;
    f = $fopen("frame.ppm", "w");
    $fwrite(f, "P3\n640 480\n15\n");
  end

  always @(negedge clk) begin
    pixels = pixels + 1;
    since = since + 1;
    if (!hs) hlow = hlow + 1;
    if (!vs) vlow = vlow + 1;
    if (!prevh && hs) begin
      // The first clocks after configuration, before the registers have
      // their first values, make no pulse.
      if (hlow != 96 && pixels > 800) fail("hsync de", hlow);
      hlow = 0;
      since = 0;
      lines = lines + 1;
    end
    if (prevv && !vs && pixels > 800) begin
      if (lastvfall >= 0 && pixels - lastvfall != 420000)
        fail("cuadro de", pixels - lastvfall);
      lastvfall = pixels;
    end
    if (!prevv && vs) begin
      if (vlow != 1600 && pixels > 800) fail("vsync de", vlow);
      vlow = 0;
      if (pixels > 800) begin
        if (synced && skip == 0) fail("cuadro incompleto, lineas", lines);
        if (synced) skip = skip - 1;
        synced = 1;
      end
      lines = 0;
    end
    prevh = hs;
    prevv = vs;
    if (synced && skip == 0) begin
      if (lines >= 33 && lines < 513 && since >= 48 && since < 688)
        $fwrite(f, "%0d %0d %0d\n", r, g, b);
      else if (r != 0 || g != 0 || b != 0)
        fail("color en el borrado, linea", lines);
      if (lines == 513) begin
        $fclose(f);
        $display("cuadro capturado en frame.ppm; lecturas de la flash: %0d",
                 reads);
        $finish;
      end
    end
  end
endmodule
