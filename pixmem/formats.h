// The memory file formats, one constant row each: what each puts before,
// around and after the words. memout.h writes a run's words into them.
#ifndef PIXROM_PIXMEM_FORMATS_H_
#define PIXROM_PIXMEM_FORMATS_H_

#include <cstdint>
#include <string>

#include "blockio.h"

/// What every format needs to know of a run's memory.
struct MemShape {
  int64_t words = 0;
  int width = 0;       // bits a word
  int bytes = 0;       // whole bytes a word, the top ones padded with 0
  int addrwidth = 0;   // bits of the VHDL ROM's address, at least 1
  std::string module;  // the Verilog module's name
};

/// A format writes a line a word, or Intel HEX records of the words' bytes.
enum class MemStyle { lines, records };

struct MemFormat {
  const char* key;        // as written on the command line
  const char* extension;  // of the file, its dot included
  const char* usage;      // what the format is, for the usage text
  MemStyle style;
  bool module;          // a Verilog module, named as its file
  int radix;            // of the words: 16 or 2
  int addrradix;        // of the address in front of a word: 0 (none), 10 or 16
  const char* lead;     // before the address, or the word; %d: its width
  const char* between;  // between the address and the word; %d: the width
  const char* after;    // after every word but the last
  const char* last;     // after the last word
  void (*head)(BlockWriter& out, const MemShape& shape);
  void (*tail)(BlockWriter& out, const MemShape& shape);
};

extern const MemFormat memformats[];
extern const int memformatcount;

/// The format of that key, or null.
const MemFormat* findformat(const char* key);

#endif  // PIXROM_PIXMEM_FORMATS_H_
