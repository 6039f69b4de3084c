// The memory file formats, one constant row each, and the writer that puts
// a run's words into any of them: one word at a time, address 0 first.
#ifndef PIXROM_PIXMEM_FORMATS_H_
#define PIXROM_PIXMEM_FORMATS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "blockio.h"
#include "modes.h"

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
void memhead(MemOut& m);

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

/// The longest line memrun puts, with the overrun of its stores.
constexpr int memrunline = static_cast<int>(blockslack);

/// Stores the first eight bytes of a text held as an integer, its first
/// byte the lowest.
inline void puttext8(char* p, uint64_t t) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  t = __builtin_bswap64(t);
#endif
  std::memcpy(p, &t, 8);
}

/// The digits of a word of `width` bits, hexadecimal, as an integer.
template <int width>
inline uint64_t hextext(const MemOut& m, uint32_t v) {
  const uint16_t* pair = m.hexpair;
  if (width == 8) return pair[v & 255];
  if (width == 12) {
    return uint64_t(pair[(v >> 8) & 15] >> 8) | uint64_t(pair[v & 255]) << 8;
  }
  if (width == 16) return pair[(v >> 8) & 255] | uint64_t(pair[v & 255]) << 16;
  return pair[(v >> 16) & 255] | uint32_t(pair[(v >> 8) & 255]) << 16 |
         uint64_t(pair[v & 255]) << 32;
}

/// Puts the binary digits of a word of `width` bits at p.
template <int width>
inline void bintext(const MemOut& m, char* p, uint32_t v) {
  const uint64_t* eight = m.bineight;
  if (width == 12) {
    puttext8(p, eight[(v >> 4) & 0xF0]);
    puttext8(p + 4, eight[v & 255]);
    return;
  }
  for (int b = (width - 8) / 8; b >= 0; --b) {
    puttext8(p + width - 8 - 8 * b, eight[(v >> (8 * b)) & 255]);
  }
}

/// memrun's loop: each line's head copied whole, the address's last two
/// digits and the word's digits stored over it, then the line's end. A
/// line's length is one local, so one add leads from a line to the next.
template <uint32_t (*pack)(const unsigned char*), int width, bool hex,
          bool addressed>
char* memrunloop(MemOut& m, char* p, const unsigned char* src, size_t each,
                 size_t n) {
  constexpr int ndigits = hex ? (width + 3) / 4 : width;
  const char* const head = m.head;
  const uint64_t after = m.afterword;
  const uint64_t merged = hex ? after << (8 * ndigits) : 0;
  const int afterlen = m.after.len;
  int headlen = m.headlen, pairat = m.pairat;
  int low = m.low;
  const int pairs = m.pairs;
  const char(*pairtext)[2] = m.pairtext;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = pack(src + i * each);
    if (headlen > 0) std::memcpy(p, head, 16);
    if (headlen > 16) std::memcpy(p + 16, head + 16, 16);
    if (headlen > 32) std::memcpy(p + 32, head + 32, 16);
    if (addressed) std::memcpy(p + pairat, pairtext[low], 2);
    char* const word = p + headlen;
    if (hex) {
      puttext8(word, hextext<width>(m, v) | merged);
      if (ndigits + afterlen > 8) puttext8(word + ndigits, after);
    } else {
      bintext<width>(m, word, v);
      puttext8(word + ndigits, after);
    }
    p = word + ndigits + afterlen;
    if (addressed && ++low == pairs) {
      low = 0;
      memcarry(m);
      headlen = m.headlen;
      pairat = m.pairat;
    }
  }
  m.low = low;
  return p;
}

/// Puts whole Intel HEX records of the bytes of up to n pixels, with the
/// bytes that a record still lacks kept for the next; returns how many.
size_t memrecords(MemOut& m, const unsigned char* bytes, size_t n);

/// Puts the words of up to n pixels, `each` samples apart at src, straight
/// into the block, as many as fit before it must be spilled; returns how
/// many, 0 when these words take the way of memvalue (no direct lines, an
/// address too short to count in place, the last word and its own end).
/// Every field the loop uses is read into a local first: the stores
/// through char pointers would otherwise make the compiler load them again
/// for every word.
template <uint32_t (*pack)(const unsigned char*), int width>
size_t memrun(MemOut& m, const unsigned char* src, size_t each, size_t n) {
  constexpr int nbytes = (width + 7) / 8;
  if (m.format->style == MemStyle::records) {
    n = std::min(n, static_cast<size_t>(m.shape.words - m.index));
    // Grey and 8-bit colour samples are already the words' bytes.
    const bool asis = (pack == packgrey8 || pack == packrgb888) &&
                      each == static_cast<size_t>(nbytes);
    if (asis) return memrecords(m, src, n);
    // The bytes of a record, most significant first, a few pixels at once.
    unsigned char bytes[256 * nbytes];
    n = std::min<size_t>(n, 256);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = pack(src + i * each);
      for (int b = 0; b < nbytes; ++b) {
        bytes[i * nbytes + b] =
            static_cast<unsigned char>(v >> (8 * (nbytes - 1 - b)));
      }
    }
    return memrecords(m, bytes, n);
  }
  const bool addressed = m.format->addrradix != 0;
  if (!m.runs || m.shape.bytes != nbytes ||
      (addressed && m.index < m.pairfrom)) {
    return 0;
  }
  const int64_t left = m.shape.words - 1 - m.index;
  if (left <= 0) return 0;
  n = std::min<size_t>(n, static_cast<size_t>(left));
  n = std::min(n, writerslots(m.w, memrunline));
  char* const block = m.w.block;
  char* p = block + m.w.fill;
  const bool hex = m.format->radix == 16;
  if (hex) {
    p = addressed ? memrunloop<pack, width, true, true>(m, p, src, each, n)
                  : memrunloop<pack, width, true, false>(m, p, src, each, n);
  } else {
    p = addressed ? memrunloop<pack, width, false, true>(m, p, src, each, n)
                  : memrunloop<pack, width, false, false>(m, p, src, each, n);
  }
  m.index += static_cast<int64_t>(n);
  m.w.fill = static_cast<size_t>(p - block);
  if (m.w.fill >= blocksize) writerspill(m.w);
  return n;
}

/// The text after the last word; all the words must have been written.
void memtail(MemOut& m);

#endif  // PIXROM_PIXMEM_FORMATS_H_
