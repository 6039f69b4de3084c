#include "formats.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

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

void memhead(BlockWriter& out, const MemShape& s) {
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
     MemStyle::lines, false, 16, 0, "", "", "", "", memhead, nothing},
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

// Hexadecimal digits of the largest address: the MIF's addresses all have
// as many, so that its table lines up.
int hexaddrdigits(int64_t words) {
  int n = 1;
  for (uint64_t top = static_cast<uint64_t>(words - 1); top > 15; top >>= 4) {
    ++n;
  }
  return n;
}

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

// memrun's prefix: the lead, then the address as it stands.
void setprefix(MemOut& m) {
  char* p = putstr(m.prefix, m.lead.text);
  if (m.format->addrradix != 0) {
    const int n = MemOut::addrend - m.addrstart;
    std::memcpy(p, m.addr + m.addrstart, static_cast<size_t>(n));
    p += n;
  }
  m.prefixlen = static_cast<int>(p - m.prefix);
}

void carry(MemOut& m) {
  const char top = m.format->addrradix == 16 ? 'F' : '9';
  for (int i = MemOut::addrend - 3;; --i) {
    if (i < m.addrstart) {
      m.addr[--m.addrstart] = '1';
      return;
    }
    if (m.addr[i] != top) {
      m.addr[i] = m.addr[i] == '9' ? 'A' : static_cast<char>(m.addr[i] + 1);
      return;
    }
    m.addr[i] = '0';
  }
}

// The texts of every byte value that memrun copies whole, and whether its
// lines fit: every copy ends within the slack past the block.
void setruns(MemOut& m) {
  const int nbytes = m.shape.bytes;
  for (int v = 0; v < 256; ++v) {
    char* p = putstr(m.single[v], m.between.text);
    std::memcpy(p, m.digits[0][v], 8);
    p += m.firstlen;
    putstr(p, m.after.text);
    p = putstr(m.head[v], m.between.text);
    std::memcpy(p, m.digits[0][v], 8);
    std::memcpy(m.tail[v], m.digits[1][v], 8);
    putstr(m.tail[v] + m.restlen, m.after.text);
  }
  m.singlelen = m.between.len + m.firstlen + m.after.len;
  m.headlen = m.between.len + m.firstlen;
  m.taillen = m.restlen + m.after.len;
  const int prefixmax = m.lead.len + m.addrlen;
  const int reach =
      prefixmax + std::max(32, m.headlen + m.restlen * (nbytes - 2) + 16);
  m.runs = m.direct && nbytes <= 4 && m.singlelen <= 32 && m.headlen <= 32 &&
           m.taillen <= 16 && prefixmax <= 32 &&
           reach <= static_cast<int>(blockslack);
}

}  // namespace

void memcarry(MemOut& m) {
  carry(m);
  setprefix(m);
}

char* memaddrsmall(MemOut& m, char* p) {
  const int radix = m.format->addrradix;
  if (radix == 10) return p + std::sprintf(p, "%d", static_cast<int>(m.index));
  *p++ = hexdigits[m.index];  // a MIF of at most 16 words
  return p;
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

// Records of up to 16 bytes start at multiples of 16, so none crosses a
// 64 KiB segment; an extended linear address record opens each segment
// past the first.
void flushrecord(MemOut& m) {
  if (m.recordfill == 0) return;
  const uint32_t upper = static_cast<uint32_t>(m.recordat >> 16);
  if (upper != m.upper) {
    const unsigned char segment[2] = {static_cast<unsigned char>(upper >> 8),
                                      static_cast<unsigned char>(upper)};
    hexrecord(m, 4, 0, segment, 2);
    m.upper = upper;
  }
  hexrecord(m, 0, static_cast<uint32_t>(m.recordat & 0xFFFF), m.record,
            m.recordfill);
  m.recordat += static_cast<uint64_t>(m.recordfill);
  m.recordfill = 0;
}

}  // namespace

bool memoutinit(MemOut& m, int fd, const MemFormat& format,
                const MemShape& shape) {
  m.format = &format;
  m.shape = shape;
  m.index = 0;
  // Decimal addresses from 100 on, and hexadecimal ones of two digits or
  // more, as MIF's all are when the words are more than 16: the digits
  // above the last two, and those two from their table.
  const int radix = format.addrradix == 0 ? 16 : format.addrradix;
  const int fixed = format.addrradix == 16 ? hexaddrdigits(shape.words) : 3;
  m.pairs = radix * radix;
  m.pairfrom = radix == 10 ? 100 : fixed >= 2 ? 0 : INT64_MAX;
  m.low = 0;
  m.addrstart = MemOut::addrend - fixed;
  for (int i = m.addrstart; i < MemOut::addrend; ++i) m.addr[i] = '0';
  if (radix == 10) m.addr[m.addrstart] = '1';
  for (int v = 0; v < m.pairs; ++v) {
    m.pairtext[v][0] = hexdigits[v / radix];
    m.pairtext[v][1] = hexdigits[v % radix];
  }
  for (int v = 0; v < 256; ++v) {
    m.bytetext[v][0] = hexdigits[v >> 4];
    m.bytetext[v][1] = hexdigits[v & 15];
  }
  char between[16];
  std::snprintf(between, sizeof between, format.between, shape.width);
  char lead[16];
  std::snprintf(lead, sizeof lead, format.lead, shape.addrwidth);
  setpiece(m.lead, lead, "");
  setpiece(m.between, between, "");
  setpiece(m.after, format.after, lineend);
  setpiece(m.last, format.last, lineend);
  setdigits(m);
  // The longest line of a word, the overrun of the copies that make it
  // included; an Intel HEX record of 16 bytes takes at most 64.
  const size_t digits =
      static_cast<size_t>(m.firstlen + m.restlen * (shape.bytes - 1));
  m.addrlen = addrdigits(format.addrradix, shape.words);
  const size_t longest =
      static_cast<size_t>(m.lead.len + m.addrlen + m.between.len) + digits +
      static_cast<size_t>(m.after.len) + 16;
  m.direct = format.style == MemStyle::lines && longest <= blockslack;
  setprefix(m);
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
