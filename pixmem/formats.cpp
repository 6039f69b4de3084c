#include "formats.h"

#include <cstdarg>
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
void vhead(BlockWriter& out, const MemShape& s) {
  comment(out, "//", s, "hexadecimal");
  writef(out,
         "// Dout da la palabra de Addr un ciclo de reloj despues.\n"
         "module %s (\n"
         "  input wire Clk,\n"
         "  input wire [%d:0] Addr,\n"
         "  output reg [%d:0] Dout\n"
         ");\n\n"
         "  reg [%d:0] mem [0:%lld];\n\n"
         "  initial begin\n",
         s.module.c_str(), s.addrwidth - 1, s.width - 1, s.width - 1,
         static_cast<long long>(s.words - 1));
}

void vend(BlockWriter& out, const MemShape&) {
  writetext(out,
            "  end\n\n"
            "  always @(posedge Clk) Dout <= mem[Addr];\n\n"
            "endmodule\n");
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
     MemStyle::lines, true, 16, 10, "    mem[", "] = %d'h", ";", ";", vhead,
     vend},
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

// Counts the address on in its digits, in the format's radix.
void nextaddr(MemOut& m) {
  const int radix = m.format->addrradix;
  const char top = radix == 16 ? 'F' : '9';
  for (int i = static_cast<int>(sizeof m.addr) - 1;; --i) {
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

char* putdigits(const MemOut& m, char* p, const unsigned char* bytes) {
  const int nbytes = m.shape.bytes;
  if (m.format->radix == 16) {
    // A word whose digits are odd in number starts in its first byte's
    // low half.
    const int digits = (m.shape.width + 3) / 4;
    int half = 2 * nbytes - digits;
    for (int b = 0; b < nbytes; ++b) {
      if (half == 0) *p++ = hexdigits[bytes[b] >> 4];
      half = 0;
      *p++ = hexdigits[bytes[b] & 15];
    }
    return p;
  }
  int skip = 8 * nbytes - m.shape.width;
  for (int b = 0; b < nbytes; ++b) {
    for (int bit = 7 - skip; bit >= 0; --bit) {
      *p++ = static_cast<char>('0' + ((bytes[b] >> bit) & 1));
    }
    skip = 0;
  }
  return p;
}

char* putstr(char* p, const char* s) {
  const size_t n = std::strlen(s);
  std::memcpy(p, s, n);
  return p + n;
}

void hexrecord(MemOut& m, int type, uint32_t at, const unsigned char* data,
               int n) {
  char* p = m.line.data();
  const unsigned char head[4] = {
      static_cast<unsigned char>(n), static_cast<unsigned char>(at >> 8),
      static_cast<unsigned char>(at), static_cast<unsigned char>(type)};
  unsigned sum = 0;
  *p++ = ':';
  for (unsigned char b : head) {
    *p++ = hexdigits[b >> 4];
    *p++ = hexdigits[b & 15];
    sum += b;
  }
  for (int i = 0; i < n; ++i) {
    *p++ = hexdigits[data[i] >> 4];
    *p++ = hexdigits[data[i] & 15];
    sum += data[i];
  }
  const unsigned check = (0x100 - (sum & 0xFF)) & 0xFF;
  *p++ = hexdigits[check >> 4];
  *p++ = hexdigits[check & 15];
  p = putstr(p, lineend);
  writerput(m.w, m.line.data(), static_cast<size_t>(p - m.line.data()));
}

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
  m.addrstart = static_cast<int>(sizeof m.addr) - 1;
  const int fixed = format.addrradix == 16 ? hexaddrdigits(shape.words) : 1;
  for (int i = 0; i < fixed; ++i) m.addr[sizeof m.addr - 1 - i] = '0';
  m.addrstart = static_cast<int>(sizeof m.addr) - fixed;
  char between[64];
  std::snprintf(between, sizeof between, format.between, shape.width);
  m.between = between;
  // The longest line: a word in binary, or a record of 16 bytes.
  const size_t longest = sizeof m.addr + m.between.size() + 16 +
                         static_cast<size_t>(shape.width) + 64;
  m.line.assign(longest, '\0');
  return writerinit(m.w, fd);
}

void memoutfree(MemOut& m) { writerfree(m.w); }

void memhead(MemOut& m) { m.format->head(m.w, m.shape); }

void memword(MemOut& m, const unsigned char* bytes) {
  const MemFormat& f = *m.format;
  if (f.style == MemStyle::records) {
    for (int b = 0; b < m.shape.bytes; ++b) {
      m.record[m.recordfill++] = bytes[b];
      if (m.recordfill == 16) flushrecord(m);
    }
    ++m.index;
    return;
  }
  char* p = putstr(m.line.data(), f.lead);
  if (f.addrradix != 0) {
    const size_t n = sizeof m.addr - static_cast<size_t>(m.addrstart);
    std::memcpy(p, m.addr + m.addrstart, n);
    p += n;
    nextaddr(m);
  }
  std::memcpy(p, m.between.data(), m.between.size());
  p += m.between.size();
  p = putdigits(m, p, bytes);
  ++m.index;
  p = putstr(p, m.index < m.shape.words ? f.after : f.last);
  p = putstr(p, lineend);
  writerput(m.w, m.line.data(), static_cast<size_t>(p - m.line.data()));
}

void memtail(MemOut& m) {
  if (m.format->style == MemStyle::records) flushrecord(m);
  m.format->tail(m.w, m.shape);
}
