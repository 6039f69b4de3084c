// memrun: many pixels' words put straight into the writer's block, the
// loop compiled for each packing, width, radix and addressing, and Intel
// HEX records a few pixels at once.
#ifndef PIXROM_PIXMEM_MEMRUN_H_
#define PIXROM_PIXMEM_MEMRUN_H_

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "blockio.h"
#include "ihex.h"
#include "memout.h"
#include "modes.h"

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
    const bool asis = (pack == packgray8 || pack == packrgb888) &&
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

#endif  // PIXROM_PIXMEM_MEMRUN_H_
