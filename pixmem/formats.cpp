#include "formats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "writer.h"

namespace {

// printf into the block writer, each "\n" as the platform's line end.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void writef(BlockWriter& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  writetext(out, text);
}

// Every file says what it holds in a comment where its format has one.
void comment(BlockWriter& out, const char* opener, const MemShape& s,
             const char* radix) {
  writef(out, "%s %lld palabras de %d bits, en %s (pixmem)\n", opener,
         static_cast<long long>(s.words), s.width, radix);
}

void readmemhhead(BlockWriter& out, const MemShape& s) {
  comment(out, "//", s, "hexadecimal");
}

void readmembhead(BlockWriter& out, const MemShape& s) {
  comment(out, "//", s, "binario");
}

void coehead(BlockWriter& out, const MemShape& s) {
  comment(out, ";", s, "hexadecimal");
  writetext(out,
            "memory_initialization_radix=16;\n"
            "memory_initialization_vector=\n");
}

void mifhead(BlockWriter& out, const MemShape& s) {
  comment(out, "--", s, "hexadecimal");
  writef(out,
         "WIDTH=%d;\nDEPTH=%lld;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\n"
         "CONTENT BEGIN\n",
         s.width, static_cast<long long>(s.words));
}

void mifend(BlockWriter& out, const MemShape&) { writetext(out, "END;\n"); }

void mihead(BlockWriter& out, const MemShape& s) {
  writef(out, "#File_format=Hex\n#Address_depth=%lld\n#Data_width=%d\n",
         static_cast<long long>(s.words), s.width);
}

void hexend(BlockWriter& out, const MemShape&) {
  writetext(out, ":00000001FF\n");
}

// The VHDL ROMs' ports; Dout is a register, so it follows Addr by a clock.
// The contents are a case statement, which Yosys turns into one memory as
// fast as it reads a $readmemh file; a word an initial assignment takes it
// about three times as long.
void vhead(BlockWriter& out, const MemShape& s) {
  comment(out, "//", s, "hexadecimal");
  writef(out,
         "// Dout da la palabra de Addr un ciclo de reloj despues.\n"
         "module %s (\n"
         "  input wire Clk,\n"
         "  input wire [%d:0] Addr,\n"
         "  output reg [%d:0] Dout\n"
         ");\n\n"
         "  always @(posedge Clk)\n"
         "    case (Addr)\n",
         s.module.c_str(), s.addrwidth - 1, s.width - 1);
}

void vend(BlockWriter& out, const MemShape& s) {
  writef(out,
         "      default: Dout <= %d'h0;\n"
         "    endcase\n\n"
         "endmodule\n",
         s.width);
}

void nothing(BlockWriter&, const MemShape&) {}

}  // namespace

const MemFormat memformats[] = {
    {"mem", ".mem", "hexadecimal, una palabra por linea, para $readmemh",
     MemStyle::lines, false, 16, 0, "", "", "", "", readmemhhead, nothing},
    {"memb", ".memb", "binario, una palabra por linea, para $readmemb",
     MemStyle::lines, false, 2, 0, "", "", "", "", readmembhead, nothing},
    {"coe", ".coe", "Xilinx COE, base 16 (Block Memory Generator)",
     MemStyle::lines, false, 16, 0, "", "", ",", ";", coehead, nothing},
    {"mif", ".mif", "Intel MIF (Quartus)", MemStyle::lines, false, 16, 16, "  ",
     " : ", ";", ";", mifhead, mifend},
    {"hex", ".hex", "Intel HEX, cada palabra en bytes enteros",
     MemStyle::records, false, 16, 0, "", "", "", "", nothing, hexend},
    {"mi", ".mi", "Gowin, en hexadecimal", MemStyle::lines, false, 16, 0, "",
     "", "", "", mihead, nothing},
    {"v", ".v", "modulo Verilog con la ROM dentro (Clk, Addr, Dout)",
     MemStyle::lines, true, 16, 10, "      %d'd", ": Dout <= %d'h", ";", ";",
     vhead, vend},
};
const int memformatcount = sizeof memformats / sizeof memformats[0];

const MemFormat* findformat(const char* key) {
  for (const MemFormat& f : memformats) {
    if (std::strcmp(f.key, key) == 0) return &f;
  }
  return nullptr;
}
