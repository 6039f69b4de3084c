// One memory file being written: the writer's state and lookup tables, and
// a word's line, one word at a time, address 0 first. memrun.h puts many
// words at once; ihex.h writes the Intel HEX records.
#ifndef PIXROM_PIXMEM_MEMOUT_H_
#define PIXROM_PIXMEM_MEMOUT_H_

#include <cstdint>
#include <vector>

#include "blockio.h"
#include "formats.h"

/// The bits of each literal in a wide Verilog word's concatenation.
constexpr int vpart = 1024;

/// A fixed piece of a line: the lead, the between, a line's end.
struct MemPiece {
  char text[24] = {};  // ": Dout <= 65535'h" the longest
  int len = 0;
};

/// One file being written: its block writer and where its words stand.
struct MemOut {
  BlockWriter w;
  const MemFormat* format = nullptr;
  MemShape shape;
  int64_t index = 0;  // words written
  // A line's head as the next word's line has it: the lead, the address,
  // the between. The address counts in place: its last two digits are
  // put from pairtext by their count in low, the digits above them
  // carried in head every pairs words. Below pairfrom an address is too
  // short for that, and is printed.
  char head[64] = {};
  int headlen = 0;
  int addrat = 0, pairat = 0;  // the address's first and last-but-one digit
  char pairtext[256][2] = {};  // two digits of each count below pairs
  int pairs = 0, low = 0;
  int64_t pairfrom = 0;
  MemPiece lead, between, after, last;  // after and last end the line
  int addrlen = 0;                      // digits of the largest address
  // Each byte's digits, in the word's first byte and in any other one.
  char digits[2][256][8] = {};
  int firstlen = 0, restlen = 0;
  // A whole line fits the slack past the writer's block, so lines go
  // straight into it.
  bool direct = false;
  std::vector<char> line;  // otherwise a line is made here
  // A Verilog word wider than vpart bits, a concatenation of literals of
  // at most vpart bits: Verilog readers take literals of a few thousand
  // bits (iverilog's scanner one of at most 16 KiB). Its digits are made
  // in wide first, then parted.
  bool wide = false;
  std::vector<char> widedigits;
  // memrun's words: each byte's text as the first bytes of an integer, two
  // hexadecimal or eight binary digits, and the end of a line likewise.
  bool runs = false;  // memrun's lines, and its stores' overrun, fit
  uint16_t hexpair[256] = {};
  uint64_t bineight[256] = {};
  uint64_t afterword = 0;
  char bytetext[256][2] = {};     // Intel HEX: each byte's two digits
  unsigned char record[16] = {};  // the bytes of the next record
  int recordfill = 0;
  uint64_t recordat = 0;  // byte address of record[0]
  uint32_t upper = 0;     // the upper 16 bits the last 04 record gave
};

/// Readies the writer for the file on fd; false when memory runs out.
bool memoutinit(MemOut& m, int fd, const MemFormat& format,
                const MemShape& shape);
void memoutfree(MemOut& m);

/// The text in front of the first word.
void memopening(MemOut& m);

/// Carries the address in head past its last two digits.
void memcarry(MemOut& m);

/// The words that memword does not put straight into the block.
void memwordslow(MemOut& m, const unsigned char* bytes);

/// Puts the line of a word at p, returning the end of what it put; its
/// digits' copies write up to 8 bytes past the digits.
char* memline(MemOut& m, char* p, const unsigned char* bytes);

/// The next word: shape.bytes bytes, most significant first.
inline void memword(MemOut& m, const unsigned char* bytes) {
  if (!m.direct) {
    memwordslow(m, bytes);
    return;
  }
  char* start = m.w.block + m.w.fill;
  m.w.fill += static_cast<size_t>(memline(m, start, bytes) - start);
  if (m.w.fill >= blocksize) writerspill(m.w);
}

/// The next word, given as its value, of at most 32 bits.
inline void memvalue(MemOut& m, uint32_t v) {
  unsigned char bytes[4];
  const int n = m.shape.bytes;
  for (int b = 0; b < n; ++b) {
    bytes[b] = static_cast<unsigned char>(v >> (8 * (n - 1 - b)));
  }
  memword(m, bytes);
}

/// The text after the last word; all the words must have been written.
void memclosing(MemOut& m);

#endif  // PIXROM_PIXMEM_MEMOUT_H_
