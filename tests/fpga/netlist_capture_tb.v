// One frame of a routed iCE40 design, rebuilt from the syncs and colour
// pins as examples/vga/vga_capture_tb.vhd does and written to frame.ppm.
// The design is module top, the netlist that icebox_vlog rebuilds from the
// bitstream's .asc, with the PLL replaced by a wire from the clock pin, so
// that CLK is the pixel clock. A wrong sync or frame length, or colour in
// the blanking, prints a line that begins with FALLO and ends the run.
`timescale 1ns / 1ps
module netlist_capture_tb;
  reg clk = 0;
  wire [3:0] r, g, b;
  wire hs, vs;
  top dut (
    .CLK(clk), .HS(hs), .VS(vs),
    .\R[0] (r[0]), .\R[1] (r[1]), .\R[2] (r[2]), .\R[3] (r[3]),
    .\G[0] (g[0]), .\G[1] (g[1]), .\G[2] (g[2]), .\G[3] (g[3]),
    .\B[0] (b[0]), .\B[1] (b[1]), .\B[2] (b[2]), .\B[3] (b[3]));

  always #20 clk = !clk;

  integer f, pixels = 0, hlow = 0, vlow = 0, since = 0, lines = 0;
  integer lastvfall = -1;
  reg synced = 0, prevh = 1, prevv = 1;

  task fail(input [8 * 40 - 1:0] what, input integer n);
    begin
      $display("FALLO: %0s %0d", what, n);
      $finish;
    end
  endtask

  initial begin
    f = $fopen("frame.ppm", "w");
    $fwrite(f, "P3\n640 480\n15\n");
  end

  // Halfway through each clock the outputs hold what the last rising edge
  // gave them, as the VHDL bench reads them at the next edge.
  always @(negedge clk) begin
    pixels = pixels + 1;
    since = since + 1;
    if (!hs) hlow = hlow + 1;
    if (!vs) vlow = vlow + 1;
    if (!prevh && hs) begin
      if (hlow != 96) fail("hsync de", hlow);
      hlow = 0;
      since = 0;
      lines = lines + 1;
    end
    if (prevv && !vs) begin
      if (lastvfall >= 0 && pixels - lastvfall != 420000)
        fail("cuadro de", pixels - lastvfall);
      lastvfall = pixels;
    end
    if (!prevv && vs) begin
      if (vlow != 1600) fail("vsync de", vlow);
      vlow = 0;
      if (synced) fail("cuadro incompleto, lineas", lines);
      synced = 1;
      lines = 0;
    end
    prevh = hs;
    prevv = vs;
    if (synced) begin
      if (lines >= 33 && lines < 513 && since >= 48 && since < 688)
        $fwrite(f, "%0d %0d %0d\n", r, g, b);
      else if (r != 0 || g != 0 || b != 0)
        fail("color en el borrado, linea", lines);
      if (lines == 513) begin
        $fclose(f);
        $display("cuadro capturado en frame.ppm");
        $finish;
      end
    end
  end
endmodule
