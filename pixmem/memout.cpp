#include "memout.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ihex.h"
#include "writer.h"

namespace {

constexpr char hexdigits[] = "0123456789ABCDEF";

// Digits of the largest address, 0 for a format without addresses.
int addrdigits(int radix, int64_t words) {
  if (radix == 0) return 0;
  int n = 1;
  for (uint64_t top = static_cast<uint64_t>(words - 1);
       top >= static_cast<uint64_t>(radix);
       top /= static_cast<uint64_t>(radix)) {
    ++n;
  }
  return n;
}

char* putstr(char* p, const char* s) {
  const size_t n = std::strlen(s);
  std::memcpy(p, s, n);
  return p + n;
}

void setpiece(MemPiece& piece, const char* a, const char* b) {
  char* end = putstr(putstr(piece.text, a), b);
  piece.len = static_cast<int>(end - piece.text);
}

// The digits of every byte value: two hexadecimal or eight binary ones, and
// in a word's first byte only those that the width reaches.
void setdigits(MemOut& m) {
  const int width = m.shape.width, nbytes = m.shape.bytes;
  const bool hex = m.format->radix == 16;
  m.restlen = hex ? 2 : 8;
  m.firstlen =
      hex ? (width + 3) / 4 - 2 * (nbytes - 1) : width - 8 * (nbytes - 1);
  for (int v = 0; v < 256; ++v) {
    for (int which = 0; which < 2; ++which) {
      const int n = which == 0 ? m.firstlen : m.restlen;
      char* d = m.digits[which][v];
      for (int k = 0; k < n; ++k) {
        const int shift = (hex ? 4 : 1) * (n - 1 - k);
        d[k] = hexdigits[(v >> shift) & (hex ? 15 : 1)];
      }
    }
  }
}

// The head of the first line whose address counts in place: the lead, the
// address of pairfrom (its last two digits to be put), the between.
void sethead(MemOut& m, int fixed) {
  char* p = putstr(m.head, m.lead.text);
  m.addrat = static_cast<int>(p - m.head);
  if (m.format->addrradix != 0) {
    for (int i = 0; i < fixed; ++i) *p++ = '0';
    if (m.format->addrradix == 10) m.head[m.addrat] = '1';
  }
  m.pairat = static_cast<int>(p - m.head) - 2;
  p = putstr(p, m.between.text);
  m.headlen = static_cast<int>(p - m.head);
}

// memrun's texts of every byte value and of the line's end, and whether
// its lines fit: every store ends within the slack past the block.
void setruns(MemOut& m) {
  for (int v = 0; v < 256; ++v) {
    m.bytetext[v][0] = hexdigits[v >> 4];
    m.bytetext[v][1] = hexdigits[v & 15];
    m.hexpair[v] =
        static_cast<uint16_t>(hexdigits[v >> 4] | hexdigits[v & 15] << 8);
    uint64_t eight = 0;
    for (int k = 0; k < 8; ++k) {
      eight |= uint64_t((v >> (7 - k)) & 1 ? '1' : '0') << (8 * k);
    }
    m.bineight[v] = eight;
  }
  m.afterword = 0;
  for (int k = 0; k < m.after.len && k < 8; ++k) {
    m.afterword |= uint64_t(static_cast<unsigned char>(m.after.text[k]))
                   << (8 * k);
  }
  const int digits = m.firstlen + m.restlen * (m.shape.bytes - 1);
  const int headmax = m.lead.len + m.addrlen + m.between.len;
  const int reach = std::max((headmax + 15) / 16 * 16, headmax + digits + 8);
  m.runs = m.direct && m.shape.bytes <= 3 && m.after.len <= 8 &&
           headmax <= 48 && reach <= static_cast<int>(blockslack);
}

}  // namespace

void memcarry(MemOut& m) {
  const char top = m.format->addrradix == 16 ? 'F' : '9';
  int i = m.pairat - 1;
  for (; i >= m.addrat && m.head[i] == top; --i) m.head[i] = '0';
  if (i >= m.addrat) {
    m.head[i] = m.head[i] == '9' ? 'A' : static_cast<char>(m.head[i] + 1);
    return;
  }
  // A digit more: a decimal address reaching the next power of ten, or a
  // hexadecimal one past the last word, whose head is never put.
  if (m.headlen + 1 > static_cast<int>(sizeof m.head)) return;
  std::memmove(m.head + m.addrat + 1, m.head + m.addrat,
               static_cast<size_t>(m.headlen - m.addrat));
  m.head[m.addrat] = '1';
  ++m.headlen;
  ++m.pairat;
}

namespace {

// Whole entries of eight, each overrun overwritten by what follows.
char* worddigits(const MemOut& m, char* p, const unsigned char* bytes) {
  std::memcpy(p, m.digits[0][bytes[0]], 8);
  p += m.firstlen;
  for (int b = 1; b < m.shape.bytes; ++b) {
    std::memcpy(p, m.digits[1][bytes[b]], 8);
    p += m.restlen;
  }
  return p;
}

// {W'h..., 1024'h..., ...}: the top literal takes the bits above the
// whole parts, each other one vpart bits.
char* partedword(MemOut& m, char* p, const unsigned char* bytes) {
  const char* digits = m.widedigits.data();
  const int total =
      static_cast<int>(worddigits(m, m.widedigits.data(), bytes) - digits);
  const int parts = (m.shape.width + vpart - 1) / vpart;
  const int first = total - (parts - 1) * (vpart / 4);
  p += std::sprintf(p, "%d'h", m.shape.width - (parts - 1) * vpart);
  std::memcpy(p, digits, static_cast<size_t>(first));
  p += first;
  for (int k = 1; k < parts; ++k) {
    p += std::sprintf(p, ",%d'h", vpart);
    std::memcpy(p, digits + first + (k - 1) * (vpart / 4), vpart / 4);
    p += vpart / 4;
  }
  *p++ = '}';
  return p;
}

}  // namespace

char* memline(MemOut& m, char* p, const unsigned char* bytes) {
  const int radix = m.format->addrradix;
  if (radix != 0 && m.index < m.pairfrom) {
    std::memcpy(p, m.lead.text, static_cast<size_t>(m.lead.len));
    p += m.lead.len;
    if (radix == 10) {
      p += std::sprintf(p, "%d", static_cast<int>(m.index));
    } else {
      *p++ = hexdigits[m.index];  // a MIF of at most 16 words
    }
    std::memcpy(p, m.between.text, static_cast<size_t>(m.between.len));
    p += m.between.len;
  } else {
    std::memcpy(p, m.head, static_cast<size_t>(m.headlen));
    if (radix != 0) std::memcpy(p + m.pairat, m.pairtext[m.low], 2);
    p += m.headlen;
    if (radix != 0 && ++m.low == m.pairs) {
      m.low = 0;
      memcarry(m);
    }
  }
  p = m.wide ? partedword(m, p, bytes) : worddigits(m, p, bytes);
  ++m.index;
  const MemPiece& end = m.index < m.shape.words ? m.after : m.last;
  std::memcpy(p, end.text, static_cast<size_t>(end.len));
  return p + end.len;
}

bool memoutinit(MemOut& m, int fd, const MemFormat& format,
                const MemShape& shape) {
  m.format = &format;
  m.shape = shape;
  m.index = 0;
  // Decimal addresses from 100 on, and hexadecimal ones of two digits or
  // more, as MIF's all are when the words are more than 16, count in
  // place: the digits above the last two in head, and those two from
  // their table.
  const int radix = format.addrradix == 0 ? 16 : format.addrradix;
  const int fixed = format.addrradix == 16 ? addrdigits(16, shape.words) : 3;
  m.pairs = radix * radix;
  m.pairfrom = radix == 10 ? 100 : fixed >= 2 ? 0 : INT64_MAX;
  m.low = 0;
  for (int v = 0; v < m.pairs; ++v) {
    m.pairtext[v][0] = hexdigits[v / radix];
    m.pairtext[v][1] = hexdigits[v % radix];
  }
  char between[sizeof MemPiece::text];
  std::snprintf(between, sizeof between, format.between, shape.width);
  m.wide = format.module && shape.width > vpart;
  if (m.wide) std::snprintf(between, sizeof between, ": Dout <= {");
  char lead[sizeof MemPiece::text];
  std::snprintf(lead, sizeof lead, format.lead, shape.addrwidth);
  setpiece(m.lead, lead, "");
  setpiece(m.between, between, "");
  setpiece(m.after, format.after, lineend);
  setpiece(m.last, format.last, lineend);
  setdigits(m);
  // The longest line of a word, with the overrun of its digits' copies;
  // an Intel HEX record of 16 bytes takes at most 46.
  size_t digits =
      static_cast<size_t>(m.firstlen + m.restlen * (shape.bytes - 1));
  if (m.wide) {
    m.widedigits.assign(digits + 8, '\0');
    // ",1024'h" before each part, the braces' close after them.
    digits += static_cast<size_t>(shape.width / vpart + 1) * 8 + 1;
  }
  m.addrlen = addrdigits(format.addrradix, shape.words);
  const size_t longest =
      static_cast<size_t>(m.lead.len + m.addrlen + m.between.len) + digits +
      static_cast<size_t>(std::max({m.after.len, m.last.len, 8}));
  m.direct = format.style == MemStyle::lines && longest <= blockslack;
  sethead(m, fixed);
  setruns(m);
  m.line.assign(std::max<size_t>(longest, 64), '\0');
  return writerinit(m.w, fd);
}

void memoutfree(MemOut& m) { writerfree(m.w); }

void memopening(MemOut& m) { m.format->head(m.w, m.shape); }

void memwordslow(MemOut& m, const unsigned char* bytes) {
  if (m.format->style == MemStyle::records) {
    hexword(m, bytes);
    return;
  }
  char* end = memline(m, m.line.data(), bytes);
  writerput(m.w, m.line.data(), static_cast<size_t>(end - m.line.data()));
}

void memclosing(MemOut& m) {
  if (m.format->style == MemStyle::records) hexflush(m);
  m.format->tail(m.w, m.shape);
}
