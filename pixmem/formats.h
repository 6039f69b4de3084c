// The memory file formats, one constant row each, and the writer that puts
// a run's words into any of them: one word at a time, address 0 first.
#ifndef PIXROM_PIXMEM_FORMATS_H_
#define PIXROM_PIXMEM_FORMATS_H_

#include <cstdint>
#include <string>
#include <vector>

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
  const char* lead;     // before the address, or the word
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

/// One file being written: its block writer and where its words stand.
struct MemOut {
  BlockWriter w;
  const MemFormat* format = nullptr;
  MemShape shape;
  int64_t index = 0;         // words written
  char addr[24] = {};        // the next address's digits, right-aligned
  int addrstart = 0;         // its first digit in addr
  std::string between;       // the format's, its width filled in
  std::vector<char> line;    // room for one whole line
  unsigned char record[16];  // Intel HEX: the bytes of the next record
  int recordfill = 0;
  uint64_t recordat = 0;  // byte address of record[0]
  uint32_t upper = 0;     // the upper 16 bits the last 04 record gave
};

/// Readies the writer for the file on fd; false when memory runs out.
bool memoutinit(MemOut& m, int fd, const MemFormat& format,
                const MemShape& shape);
void memoutfree(MemOut& m);

/// The text in front of the first word.
void memhead(MemOut& m);

/// The next word: shape.bytes bytes, most significant first.
void memword(MemOut& m, const unsigned char* bytes);

/// The text after the last word; all the words must have been written.
void memtail(MemOut& m);

#endif  // PIXROM_PIXMEM_FORMATS_H_
