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

/// A fixed piece of a line, copied whole: the bytes past its length are
/// overwritten by what follows.
struct MemPiece {
  char text[16] = {};
  int len = 0;
};

/// One file being written: its block writer and where its words stand.
struct MemOut {
  BlockWriter w;
  const MemFormat* format = nullptr;
  MemShape shape;
  int64_t index = 0;  // words written
  // The next address's digits but its last two, right-aligned up to
  // addrend with two places for those, and room past them for a whole copy
  // of 16 bytes. The last two come from pairtext, by their count in low: a
  // copy from a buffer just stored byte by byte would wait for the stores.
  static constexpr int addrend = 24;
  char addr[addrend + 16] = {};
  int addrstart = addrend;     // its first digit
  char pairtext[256][2] = {};  // two digits of each count below pairs
  int pairs = 0, low = 0;      // radix squared; the address's last two
  int64_t pairfrom = 0;        // the first address of two digits or more
  MemPiece lead, between, after, last;  // after and last end the line
  int addrlen = 0;                      // digits of the largest address
  // Each byte's digits, in the word's first byte and in any other one.
  char digits[2][256][8] = {};
  int firstlen = 0, restlen = 0;
  // A whole line, and the overrun of its copies, fits the slack past the
  // writer's block, so lines go straight into it.
  bool direct = false;
  std::vector<char> line;  // otherwise a line is made here
  // memrun's pieces: the lead and the address but its last two digits,
  // made again at each carry, and each byte's digits with what surrounds
  // them: the word of one byte whole, the first byte of a longer word after
  // the between, its last byte before the end of the line.
  bool runs = false;  // memrun's lines, and its copies' overrun, fit
  char prefix[48] = {};
  int prefixlen = 0;
  char single[256][32] = {}, head[256][32] = {}, tail[256][16] = {};
  int singlelen = 0, headlen = 0, taillen = 0;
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

/// Carries the address's count past its last two digits.
void memcarry(MemOut& m);

/// Puts an address below pairfrom at p; returns the end of what it put.
char* memaddrsmall(MemOut& m, char* p);

/// Puts the next address at p, returning the end of what it put; writes
/// up to 16 bytes past that end.
inline char* memaddr(MemOut& m, char* p) {
  if (m.index < m.pairfrom) return memaddrsmall(m, p);
  std::memcpy(p, m.addr + m.addrstart, 16);
  p += MemOut::addrend - m.addrstart;
  std::memcpy(p - 2, m.pairtext[m.low], 2);
  if (++m.low == m.pairs) {
    m.low = 0;
    memcarry(m);
  }
  return p;
}

/// Puts the line of a word at p, returning the end of what it put; writes
/// up to 16 bytes past that end.
inline char* memline(MemOut& m, char* p, const unsigned char* bytes) {
  std::memcpy(p, m.lead.text, sizeof m.lead.text);
  p += m.lead.len;
  if (m.format->addrradix != 0) p = memaddr(m, p);
  std::memcpy(p, m.between.text, sizeof m.between.text);
  p += m.between.len;
  std::memcpy(p, m.digits[0][bytes[0]], 8);
  p += m.firstlen;
  for (int b = 1; b < m.shape.bytes; ++b) {
    std::memcpy(p, m.digits[1][bytes[b]], 8);
    p += m.restlen;
  }
  ++m.index;
  const MemPiece& end = m.index < m.shape.words ? m.after : m.last;
  std::memcpy(p, end.text, sizeof end.text);
  return p + end.len;
}

/// The words that memword does not put straight into the block.
void memwordslow(MemOut& m, const unsigned char* bytes);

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

/// The longest line memrun puts, with the overrun of its copies.
constexpr int memrunline = static_cast<int>(blockslack);

/// memrun's loop, for words of `nbytes` bytes, with or without addresses:
/// constants, so that the copies of a word compile to a few stores.
template <uint32_t (*pack)(const unsigned char*), int nbytes, bool addressed>
char* memrunloop(MemOut& m, char* p, const unsigned char* src, size_t each,
                 size_t n) {
  const char* prefix = m.prefix;
  int prefixlen = m.prefixlen;
  int low = m.low;
  const int pairs = m.pairs;
  const char(*pairtext)[2] = m.pairtext;
  const char(*single)[32] = m.single;
  const char(*head)[32] = m.head;
  const char(*rest)[8] = m.digits[1];
  const char(*tail)[16] = m.tail;
  const int singlelen = m.singlelen, headlen = m.headlen;
  const int restlen = m.restlen, taillen = m.taillen;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = pack(src + i * each);
    std::memcpy(p, prefix, 32);
    p += prefixlen;
    if (addressed) {
      std::memcpy(p - 2, pairtext[low], 2);
      if (++low == pairs) {
        low = 0;
        memcarry(m);
        prefixlen = m.prefixlen;
      }
    }
    if (nbytes == 1) {
      std::memcpy(p, single[v & 255], 32);
      p += singlelen;
      continue;
    }
    std::memcpy(p, head[(v >> (8 * (nbytes - 1))) & 255], 32);
    p += headlen;
    for (int b = nbytes - 2; b > 0; --b) {
      std::memcpy(p, rest[(v >> (8 * b)) & 255], 8);
      p += restlen;
    }
    std::memcpy(p, tail[v & 255], 16);
    p += taillen;
  }
  m.low = low;
  return p;
}

/// Puts the words of up to n pixels, `each` samples apart at src, straight
/// into the block, as many as fit before it must be spilled; returns how
/// many, 0 when these words take the way of memvalue (no direct lines, an
/// address of one digit, the last word and its own end). Every field the
/// loop uses is read into a local first: the stores through char pointers
/// would otherwise make the compiler load them again for every word.
template <uint32_t (*pack)(const unsigned char*), int nbytes>
size_t memrun(MemOut& m, const unsigned char* src, size_t each, size_t n) {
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
  p = addressed ? memrunloop<pack, nbytes, true>(m, p, src, each, n)
                : memrunloop<pack, nbytes, false>(m, p, src, each, n);
  m.index += static_cast<int64_t>(n);
  m.w.fill = static_cast<size_t>(p - block);
  if (m.w.fill >= blocksize) writerspill(m.w);
  return n;
}

/// The text after the last word; all the words must have been written.
void memtail(MemOut& m);

#endif  // PIXROM_PIXMEM_FORMATS_H_
