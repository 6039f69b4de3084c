// A behavioural model of the SPI flash chips on the iCE40 boards, for
// simulation only, written from the commands and timing that the 25Q
// family's data sheets give:
//
//   QUAD = 1: the 25Q128 kind of the iCEBreaker, IO2 and IO3 wired, the
//             fast read quad I/O (0xEB) offered once the quad-enable bit
//             (status register 2, bit 1) is set, for instance by the
//             volatile status write 0x50 then 0x31;
//   QUAD = 0: the 25Q032 kind of the HX8K breakout, whose IO2 and IO3 do
//             not reach the FPGA: read 0x03, fast read 0x0B and the dual
//             output read 0x3B.
//
// Commands: 0xAB release from power-down (the next command waits TRES1),
// 0xB9 power-down, 0x06 write enable, 0x50 volatile status write enable,
// 0x31 write status register 2, 0x35 read status register 2, 0x03, 0x0B,
// 0x3B and 0xEB the reads. Every command is framed by chip select: it
// runs from the falling edge, and a write acts on the rising edge.
//
// It refuses, with a line that begins with FALLO and the end of the run,
// what a real chip would not do: a command while powered down or before
// the wake-up time, a quad read before quad enable or on a chip without
// IO2 and IO3, a clock faster than the chip's limit, chip select high for
// less than TSHSL between commands, a status write without its enable, a
// command cut short, an input undefined where the chip samples it, data
// that the FPGA still drives when the chip starts to send, or data driven
// by both sides. The continuous read mode of 0xEB (mode bits 0xA0) is not
// modelled and is refused.
//
// The chip starts powered down, as the iCE40 leaves it after
// configuration when its bitstream asks for that, so a design must wake
// it. The bytes from BASE on are those of the binary file that
// +flash=FILE names, as iceprog -o would write it there (pixmem bin's
// image); every other byte reads as 0xFF, the erased state. The data sent changes TCLQV
// after the falling edge of SCK, and the chip samples on its rising edge
// (SPI mode 0 or 3).
`timescale 1ns / 1ps
module flash_25q #(
  parameter QUAD = 1,
  parameter integer TRES1 = 3000,   // ns, release from power-down
  parameter real FMAX = 104.0,      // MHz, the fast reads and the rest
  parameter real FREAD = 50.0,      // MHz, the plain read 0x03
  parameter integer TSHSL = 10,     // ns, chip select high between commands
  parameter integer TCLQV = 7,      // ns, SCK falling to data valid
  parameter integer BASE = 24'h100000,
  parameter integer WINDOW = 1 << 20  // bytes modelled from BASE
) (
  input sck,
  input cs_n,
  inout io0,
  inout io1,
  inout io2,
  inout io3
);
  reg [7:0] mem [0:WINDOW - 1];
  reg [3:0] dout = 4'b0;
  reg [3:0] oe = 4'b0;
  assign io0 = oe[0] ? dout[0] : 1'bz;
  assign io1 = oe[1] ? dout[1] : 1'bz;
  assign io2 = oe[2] ? dout[2] : 1'bz;
  assign io3 = oe[3] ? dout[3] : 1'bz;
  wire [3:0] io = {io3, io2, io1, io0};

  reg asleep = 1, wel = 0, vwe = 0;
  reg [7:0] sr2 = 8'h00;
  realtime wakeat = 0, lastrise = -1, cshigh = -1000;
  integer bits = 0;        // rising edges of SCK since chip select fell
  reg [7:0] cmd = 0;
  reg [23:0] addr = 0;
  reg [7:0] mode = 0, data = 0, shift = 0;
  integer firstout = -1;   // the rising edge after which the chip sends
  integer width = 1;       // bits a clock of what it sends
  reg [7:0] outbyte = 0;
  integer outbit = 0;      // of outbyte, still to send
  integer reads = 0;       // reads begun, for a bench to count
  reg [8 * 256 - 1:0] file;

  integer i, fd, loaded = 0;
  initial begin
    for (i = 0; i < WINDOW; i = i + 1) mem[i] = 8'hFF;
    if ($value$plusargs("flash=%s", file)) begin
      fd = $fopen(file, "rb");
      if (fd == 0) begin
        $display("FALLO: flash: no se abre %0s", file);
        $finish;
      end
      loaded = $fread(mem, fd);
      $fclose(fd);
    end
  end

  task fail(input [8 * 72 - 1:0] what);
    begin
      $display("FALLO: flash: %0s (orden 0x%h, t = %0.0f ns)", what, cmd,
               $realtime);
      $finish;
    end
  endtask

  function [7:0] byteat(input [23:0] a);
    byteat = (a >= BASE && a - BASE < WINDOW) ? mem[a - BASE] : 8'hFF;
  endfunction

  // Where each command's phases end, in rising edges of SCK.
  function integer sendsfrom(input [7:0] c);
    case (c)
      8'h35: sendsfrom = 8;
      8'h03: sendsfrom = 32;
      8'h0B, 8'h3B: sendsfrom = 40;
      8'hEB: sendsfrom = 20;  // 6 address, 2 mode, 4 dummy clocks
      default: sendsfrom = -1;
    endcase
  endfunction

  always @(negedge cs_n) begin
    if ($realtime - cshigh < TSHSL) fail("chip select alto menos de tSHSL");
    bits = 0;
    cmd = 0;
    lastrise = -1;
    firstout = -1;
  end

  always @(posedge cs_n) begin
    cshigh = $realtime;
    oe <= #(TCLQV) 4'b0;
  end

  // A write acts when chip select rises, after whole bytes.
  always @(posedge cs_n) begin
    if (bits > 0 && bits < 8) fail("orden cortada antes de su octavo bit");
    if (bits >= 8 && firstout < 0) begin
      case (cmd)
        8'hAB: begin
          asleep = 0;
          wakeat = $realtime + TRES1;
        end
        8'hB9: asleep = 1;
        8'h06: wel = 1;
        8'h50: vwe = 1;
        8'h31: begin
          if (bits != 16) fail("escritura del estado 2 sin su byte justo");
          if (!vwe && !wel) fail("escritura de estado sin habilitarla");
          sr2 = data;
          vwe = 0;
          wel = 0;
        end
      endcase
    end
  end

  function real period(input [7:0] c);
    period = 1000.0 / (c == 8'h03 ? FREAD : FMAX);
  endfunction

  always @(posedge sck) if (!cs_n) begin
    if (lastrise >= 0 &&
        $realtime - lastrise < (bits < 8 ? 1000.0 / FMAX : period(cmd)) - 0.001)
      fail("reloj mas rapido que el limite del chip");
    lastrise = $realtime;
    bits = bits + 1;
    // With QE clear IO3 is HOLD#, and low it would pause the chip.
    if (QUAD && !sr2[1] && io3 !== 1'b1) fail("IO3 (HOLD#) no esta alto");
    if (bits <= 8) begin
      if (io0 !== 1'b0 && io0 !== 1'b1) fail("IO0 indefinida en la orden");
      cmd = {cmd[6:0], io0};
      if (bits == 8) decode;
    end else if (firstout < 0 || bits <= firstout) begin
      phase;
    end
  end

  task decode;
    begin
      if (asleep && cmd != 8'hAB) fail("orden con la flash dormida");
      if (cmd != 8'hAB && $realtime < wakeat)
        fail("orden antes del tiempo de despertar (tRES1)");
      case (cmd)
        8'hAB, 8'hB9, 8'h06, 8'h50, 8'h31, 8'h35, 8'h03, 8'h0B, 8'h3B: ;
        8'hEB: begin
          if (!QUAD) fail("lectura quad en un chip sin IO2 ni IO3");
          if (!sr2[1]) fail("lectura quad sin el bit QE");
        end
        default: fail("orden que este modelo no conoce");
      endcase
      firstout = sendsfrom(cmd);
      width = cmd == 8'h3B ? 2 : cmd == 8'hEB ? 4 : 1;
      if (cmd == 8'h35) start(sr2);
    end
  endtask

  // The address, mode and write bits the master sends after the command.
  task phase;
    begin
      case (cmd)
        8'h31: begin
          if (io0 !== 1'b0 && io0 !== 1'b1) fail("IO0 indefinida en el dato");
          data = {data[6:0], io0};
        end
        8'h03, 8'h0B, 8'h3B:
          if (bits <= 32) begin
            if (io0 !== 1'b0 && io0 !== 1'b1)
              fail("IO0 indefinida en la direccion");
            addr = {addr[22:0], io0};
          end
        8'hEB:
          if (bits <= 16) begin
            if (^io === 1'bx) fail("IO0 a IO3 indefinidas en la direccion");
            if (bits <= 14) addr = {addr[19:0], io};
            else mode = {mode[3:0], io};
            if (bits == 16 && mode[5:4] == 2'b10)
              fail("modo continuo de 0xEB, que este modelo no lleva");
          end
      endcase
      if (bits == firstout && cmd != 8'h35) begin
        reads = reads + 1;
        start(byteat(addr));
      end
    end
  endtask

  task start(input [7:0] b);
    begin
      outbyte = b;
      outbit = 8;
    end
  endtask

  // Each falling edge after the last input clock sends the next bits.
  reg [3:0] lanes;
  always @(negedge sck) if (!cs_n && firstout >= 0 && bits >= firstout) begin
    if (outbit == 0) begin
      addr = addr + 1;
      start(byteat(addr));
    end
    lanes = width == 4 ? 4'b1111 : width == 2 ? 4'b0011 : 4'b0010;
    // The master must have let go of the lines the chip is to drive.
    if (oe == 4'b0)
      for (i = 0; i < 4; i = i + 1)
        if (lanes[i] && io[i] !== 1'bz)
          fail("la FPGA aun maneja la linea que el chip va a mandar");
    case (width)
      4: dout <= #(TCLQV) outbyte[outbit - 1 -: 4];
      2: dout <= #(TCLQV) {2'b0, outbyte[outbit - 1 -: 2]};
      default: dout <= #(TCLQV) {2'b0, outbyte[outbit - 1], 1'b0};
    endcase
    outbit = outbit - width;
    oe <= #(TCLQV) lanes;
  end

  // Both sides driving a line shows as X on it.
  always @(io) if (oe != 4'b0) begin
    #0.1;
    for (i = 0; i < 4; i = i + 1)
      if (oe[i] && io[i] === 1'bx) fail("dato manejado por los dos lados");
  end
endmodule

module flash_25q128 (input sck, input cs_n, inout io0, io1, io2, io3);
  flash_25q #(.QUAD(1)) chip (sck, cs_n, io0, io1, io2, io3);
endmodule

module flash_25q032 (input sck, input cs_n, inout io0, io1, io2, io3);
  flash_25q #(.QUAD(0)) chip (sck, cs_n, io0, io1, io2, io3);
endmodule
