#include "formats.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "writer.h"

namespace {

constexpr char hexdigits[] = "0123456789ABCDEF";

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

// The head of a .mem file; memhead, below, writes any format's head.
void readmemhhead(BlockWriter& out, const MemShape& s) {
  comment(out, "//", s, "hexadecimal");
}

void membhead(BlockWriter& out, const MemShape& s) {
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
     MemStyle::lines, false, 2, 0, "", "", "", "", membhead, nothing},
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

namespace {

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

}  // namespace

namespace {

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

namespace {

// A record goes straight into the block: at most 45 characters and the
// line end, within the slack past it, after every spill.
void hexrecord(MemOut& m, int type, uint32_t at, const unsigned char* data,
               int n) {
  char* const start = m.w.block + m.w.fill;
  char* p = start;
  const unsigned char head[4] = {
      static_cast<unsigned char>(n), static_cast<unsigned char>(at >> 8),
      static_cast<unsigned char>(at), static_cast<unsigned char>(type)};
  unsigned sum = 0;
  *p++ = ':';
  for (unsigned char b : head) {
    std::memcpy(p, m.bytetext[b], 2);
    p += 2;
    sum += b;
  }
  for (int i = 0; i < n; ++i) {
    std::memcpy(p, m.bytetext[data[i]], 2);
    p += 2;
    sum += data[i];
  }
  std::memcpy(p, m.bytetext[(0x100 - (sum & 0xFF)) & 0xFF], 2);
  p += 2;
  std::memcpy(p, lineend, lineendlen);
  p += lineendlen;
  m.w.fill += static_cast<size_t>(p - start);
  if (m.w.fill >= blocksize) writerspill(m.w);
}
static_assert(45 + lineendlen <= blockslack, "a record overruns the slack");

// The upper 16 bits of the record's address, in an extended linear
// address record when they change: records of up to 16 bytes start at
// multiples of 16, so none crosses a 64 KiB segment, and one opens each
// segment past the first.
void hexsegment(MemOut& m) {
  const uint32_t upper = static_cast<uint32_t>(m.recordat >> 16);
  if (upper == m.upper) return;
  const unsigned char segment[2] = {static_cast<unsigned char>(upper >> 8),
                                    static_cast<unsigned char>(upper)};
  hexrecord(m, 4, 0, segment, 2);
  m.upper = upper;
}

void flushrecord(MemOut& m) {
  if (m.recordfill == 0) return;
  hexsegment(m);
  hexrecord(m, 0, static_cast<uint32_t>(m.recordat & 0xFFFF), m.record,
            m.recordfill);
  m.recordat += static_cast<uint64_t>(m.recordfill);
  m.recordfill = 0;
}

// A data record of 16 bytes, as hexrecord puts it: the digits of its
// bytes sixteen at once where the processor has the instructions, and
// its checksum from their sum.
void hexsixteen(MemOut& m, const unsigned char* data) {
  hexsegment(m);
  char* const start = m.w.block + m.w.fill;
  const uint32_t at = static_cast<uint32_t>(m.recordat & 0xFFFF);
  unsigned sum = 0x10 + (at >> 8) + (at & 0xFF);
  start[0] = ':';
  std::memcpy(start + 1, m.bytetext[0x10], 2);
  std::memcpy(start + 3, m.bytetext[at >> 8], 2);
  std::memcpy(start + 5, m.bytetext[at & 0xFF], 2);
  std::memcpy(start + 7, m.bytetext[0], 2);
  char* p = start + 9;
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  auto ascii = [](__m128i d) {
    const __m128i letter = _mm_cmpgt_epi8(d, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(d, _mm_set1_epi8('0')),
                        _mm_and_si128(letter, _mm_set1_epi8('A' - '0' - 10)));
  };
  const __m128i hi = ascii(_mm_and_si128(_mm_srli_epi16(x, 4), nibble));
  const __m128i lo = ascii(_mm_and_si128(x, nibble));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(hi, lo));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                   _mm_unpackhi_epi8(hi, lo));
  const __m128i sums = _mm_sad_epu8(x, _mm_setzero_si128());
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) +
                               _mm_extract_epi16(sums, 4));
  p += 32;
#else
  for (int i = 0; i < 16; ++i) {
    std::memcpy(p, m.bytetext[data[i]], 2);
    p += 2;
    sum += data[i];
  }
#endif
  std::memcpy(p, m.bytetext[(0x100 - (sum & 0xFF)) & 0xFF], 2);
  p += 2;
  std::memcpy(p, lineend, lineendlen);
  p += lineendlen;
  m.w.fill += static_cast<size_t>(p - start);
  m.recordat += 16;
  if (m.w.fill >= blocksize) writerspill(m.w);
}

}  // namespace

size_t memrecords(MemOut& m, const unsigned char* bytes, size_t n) {
  const size_t total = n * static_cast<size_t>(m.shape.bytes);
  size_t i = 0;
  // The record begun before these bytes is completed first.
  if (m.recordfill > 0) {
    const size_t take = std::min(total, size_t{16} - m.recordfill);
    std::memcpy(m.record + m.recordfill, bytes, take);
    m.recordfill += static_cast<int>(take);
    i = take;
    if (m.recordfill < 16) {
      m.index += static_cast<int64_t>(n);
      return n;
    }
    m.recordfill = 0;
    hexsixteen(m, m.record);
  }
  for (; total - i >= 16; i += 16) hexsixteen(m, bytes + i);
  std::memcpy(m.record, bytes + i, total - i);
  m.recordfill = static_cast<int>(total - i);
  m.index += static_cast<int64_t>(n);
  return n;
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

void memhead(MemOut& m) { m.format->head(m.w, m.shape); }

void memwordslow(MemOut& m, const unsigned char* bytes) {
  if (m.format->style == MemStyle::records) {
    for (int b = 0; b < m.shape.bytes; ++b) {
      m.record[m.recordfill++] = bytes[b];
      if (m.recordfill == 16) flushrecord(m);
    }
    ++m.index;
    return;
  }
  char* end = memline(m, m.line.data(), bytes);
  writerput(m.w, m.line.data(), static_cast<size_t>(end - m.line.data()));
}

void memtail(MemOut& m) {
  if (m.format->style == MemStyle::records) flushrecord(m);
  m.format->tail(m.w, m.shape);
}
