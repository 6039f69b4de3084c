// The words of the VGA designs' memories (examples/vga) in the shapes the
// tools that change a built design read: icebram's hex files, which it
// finds in a routed iCE40 design and replaces; updatemem's .mem files for
// the Basys 3; and the $readmemb files the flow's Verilog reads, against
// which a build checks that the words are where GHDL put the picture's.
// Every script of the flow takes its words from here.
#ifndef PIXROM_PIXMEM_VGAWORDS_H_
#define PIXROM_PIXMEM_VGAWORDS_H_

#include <cstdint>
#include <string>
#include <vector>

/// A file shape: a line a word, hexadecimal or binary digits.
struct VgaShape {
  const char* key;        // as written on the command line
  const char* extension;  // after the memory's name
  const char* head;       // before the first word
  bool hex;               // 4 bits a digit, the top digit padded with 0
  bool padded;            // DEPTH words, those past the picture 0
  const char* text;       // for the usage text
};

/// A design: the samples of a pixel, and how memory `plane` of the design
/// takes its word from them.
struct VgaMode {
  const char* key;
  int planes;    // samples a pixel in the raw file
  int memories;  // the most it lists
  const char* text;
};

extern const VgaShape vgashapes[];
extern const int vgashapecount;
extern const VgaMode vgamodes[];
extern const int vgamodecount;

/// One memory of a build, as the flow lists it: NAME:WIDTH:DEPTH:WORDS:ORDER.
struct VgaMemory {
  std::string name;
  int width = 0;
  int64_t depth = 0, words = 0;
  bool reversed = false;  // the design reads word A at LAST - A
};

/// The lines of memory number `plane` of a picture `columns` wide with
/// those samples, each word's digits, in the memory's order.
std::vector<std::string> vgawords(const VgaShape& shape, const VgaMode& mode,
                                  int plane, const VgaMemory& memory,
                                  int columns,
                                  const std::vector<unsigned char>& raw);

/// Runs `pixmem vga FORMA MODO COLUMNAS FILAS IMAGEN.raw MEMORIA...`.
int32_t args2vga(int argc, char** argv);

#endif  // PIXROM_PIXMEM_VGAWORDS_H_
