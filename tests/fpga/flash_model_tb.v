// The flash model's own checks: +caso=NAME picks a command sequence, which
// the model must either answer with the bytes it was loaded with (printed
// as LEIDO and the bytes) or refuse with its FALLO line. QUAD picks the
// chip: 1 the 25Q128 kind, 0 the 25Q032 kind.
`timescale 1ns / 1ps
module flash_model_tb;
  parameter QUAD = 1;
  reg sck = 0, cs_n = 1;
  reg [3:0] out = 4'b1111, oe = 4'b1101;
  wire [3:0] io;
  assign io[0] = oe[0] ? out[0] : 1'bz;
  assign io[1] = oe[1] ? out[1] : 1'bz;
  assign io[2] = oe[2] ? out[2] : 1'bz;
  assign io[3] = oe[3] ? out[3] : 1'bz;
  flash_25q #(.QUAD(QUAD)) chip (sck, cs_n, io[0], io[1], io[2], io[3]);

  integer half = 20;  // ns: a 25 MHz clock
  reg [8 * 16 - 1:0] caso;
  reg [7:0] got [0:3];
  integer i, k;

  // One clock: the master's bits change while SCK is low, the chip samples
  // them as it rises, and what the chip sends is read just before the next
  // falling edge.
  task clock;
    begin
      #(half) sck = 1;
      #(half) sck = 0;
    end
  endtask

  task select;
    begin
      #(half) cs_n = 0;
    end
  endtask

  task deselect;
    begin
      #(half) cs_n = 1;
      #(100);
    end
  endtask

  task send8(input [7:0] b);
    for (i = 7; i >= 0; i = i - 1) begin
      out[0] = b[i];
      clock;
    end
  endtask

  task command(input [7:0] c);
    begin
      select;
      send8(c);
      deselect;
    end
  endtask

  task wake;
    begin
      command(8'hAB);
      #(3000);
    end
  endtask

  task quadenable;
    begin
      command(8'h50);
      select;
      send8(8'h31);
      send8(8'h02);
      deselect;
    end
  endtask

  // 0xEB at a: the address and mode 0x00 on four lines, 4 dummy clocks
  // with the lines let go, four bytes a nibble a clock.
  task quadread(input [23:0] a);
    begin
      select;
      send8(8'hEB);
      for (k = 5; k >= 0; k = k - 1) begin
        out = a[4 * k +: 4];
        oe = 4'b1111;
        clock;
      end
      out = 4'b0000;
      clock;
      clock;
      oe = 4'b0000;
      for (k = 0; k < 4; k = k + 1) clock;
      for (k = 0; k < 8; k = k + 1) begin
        #(half) sck = 1;
        got[k / 2][7 - 4 * (k % 2) -: 4] = io;
        #(half) sck = 0;
      end
      deselect;
      oe = 4'b1101;
      out = 4'b1111;
    end
  endtask

  // 0x3B at a: the address on IO0, 8 dummy clocks, two bits a clock.
  // keep: 0 the master lets IO0 go after the address, 1 it keeps driving
  // it, 2 it drives it again against the chip after two bytes.
  task dualread(input [23:0] a, input integer keep);
    begin
      select;
      send8(8'h3B);
      for (k = 23; k >= 0; k = k - 1) begin
        out[0] = a[k];
        clock;
      end
      oe[0] = keep == 1;
      for (k = 0; k < 8; k = k + 1) clock;
      for (k = 0; k < 16; k = k + 1) begin
        #(half) sck = 1;
        got[k / 4][7 - 2 * (k % 4) -: 2] = io[1:0];
        #(half) sck = 0;
        if (keep == 2 && k == 7) begin
          #(half / 2) out[0] = !io[0];
          oe[0] = 1;
        end
      end
      deselect;
      oe[0] = 1;
    end
  endtask

  task show;
    $display("LEIDO %h %h %h %h", got[0], got[1], got[2], got[3]);
  endtask

  initial begin
    if (!$value$plusargs("caso=%s", caso)) caso = "quad";
    #(200);
    case (caso)
      "quad": begin wake; quadenable; quadread(24'h100002); show; end
      "dual": begin wake; dualread(24'h0FFFFE, 0); show; end
      "dormida": begin quadenable; end
      "pronto": begin command(8'hAB); #(2000); quadenable; end
      "sinqe": begin wake; quadread(24'h100000); end
      "sinhabilitar": begin
        wake;
        select;
        send8(8'h31);
        send8(8'h02);
        deselect;
      end
      "rapido": begin wake; half = 4; dualread(24'h100000, 0); end
      "ambos": begin wake; dualread(24'h100000, 1); end
      "choque": begin wake; dualread(24'h100000, 2); end
      "csbreve": begin
        wake;
        select;
        send8(8'h06);
        #(half) cs_n = 1;
        #(4) cs_n = 0;
      end
      "cortada": begin
        wake;
        select;
        for (i = 0; i < 4; i = i + 1) clock;
        deselect;
      end
      "hold": begin wake; oe[3] = 0; command(8'h06); end
    endcase
    #(100);
    $display("FIN");
    $finish;
  end
endmodule
