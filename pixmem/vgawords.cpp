#include "vgawords.h"

#include <algorithm>

// icebram reads a word a line in hex digits and pads nothing itself;
// updatemem's file starts at an address and takes only the picture's
// words; $readmemb reads the bits as the flow's Verilog declares them.
const VgaShape vgashapes[] = {
    {"icebram", ".hex", "", true, true,
     "hexadecimal, PROFUNDIDAD palabras, para icebram (NOMBRE.hex)"},
    {"updatemem", ".update.mem", "@0\n", true, false,
     "hexadecimal desde @0, para updatemem (NOMBRE.update.mem)"},
    {"readmemb", ".memb", "", false, true,
     "binario, PROFUNDIDAD palabras, para $readmemb (NOMBRE.memb)"},
};
const int vgashapecount = sizeof vgashapes / sizeof vgashapes[0];

// The designs of examples/vga: the row ROM of vga_mono, a row a word and
// the leftmost pixel its top bit, white from sample 128 up; the upper 4
// bits of each plane that vga_color reads, red, green and blue in the
// order listed; the index's low bits that vga_indexed reads.
const VgaMode vgamodes[] = {
    {"mono", 1, 1, "una palabra por fila, un bit por pixel (vga_mono)"},
    {"color", 3, 3, "los 4 bits altos de rojo, verde y azul (vga_color)"},
    {"paleta", 1, 1, "los ANCHO bits bajos del indice (vga_indexed)"},
};
const int vgamodecount = sizeof vgamodes / sizeof vgamodes[0];

namespace {

// The word's bits, most significant first.
std::string wordbits(const VgaMode& mode, int plane, const VgaMemory& memory,
                     int columns, int64_t i,
                     const std::vector<unsigned char>& raw) {
  std::string bits;
  if (mode.key[0] == 'm') {
    const unsigned char* row = raw.data() + i * columns;
    for (int x = 0; x < columns; ++x) bits += row[x] >= 128 ? '1' : '0';
    return bits;
  }
  const unsigned v = mode.planes == 3 ? raw[3 * i + plane] >> 4 : raw[i];
  for (int b = memory.width - 1; b >= 0; --b) bits += (v >> b & 1) ? '1' : '0';
  return bits;
}

std::string digits(const VgaShape& shape, std::string bits) {
  if (!shape.hex) return bits;
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  for (size_t at = 0; at < bits.size(); at += 4) {
    int d = 0;
    for (size_t k = 0; k < 4; ++k) d = 2 * d + (bits[at + k] - '0');
    hex += "0123456789abcdef"[d];
  }
  return hex;
}

}  // namespace

std::vector<std::string> vgawords(const VgaShape& shape, const VgaMode& mode,
                                  int plane, const VgaMemory& memory,
                                  int columns,
                                  const std::vector<unsigned char>& raw) {
  std::vector<std::string> lines;
  for (int64_t i = 0; i < memory.words; ++i) {
    lines.push_back(
        digits(shape, wordbits(mode, plane, memory, columns, i, raw)));
  }
  if (memory.reversed) std::reverse(lines.begin(), lines.end());
  if (shape.padded) {
    const std::string zero = digits(shape, std::string(memory.width, '0'));
    lines.resize(static_cast<size_t>(memory.depth), zero);
  }
  return lines;
}
