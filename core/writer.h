// The writer of the generated VHDL text. Every operation writes to the
// caller's open stream and keeps no state; the caller opens and closes it.
#ifndef PIXROM_CORE_WRITER_H_
#define PIXROM_CORE_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fastio.h"
#include "variants.h"

/// Length of a pixel entry with its ",\n".
constexpr int pxlentrylen = 19;

/// The text of an ordinary pixel entry for each sample: seven blanks, the
/// eight bits in quotes, most significant first, a comma and a line end.
struct PxlText {
  char entry[256][pxlentrylen];
};

constexpr PxlText makepxltext() {
  PxlText t{};
  for (int s = 0; s < 256; ++s) {
    char* e = t.entry[s];
    for (int i = 0; i < 7; ++i) e[i] = ' ';
    e[7] = '"';
    for (int i = 0; i < 8; ++i) e[8 + i] = ((s >> (7 - i)) & 1) ? '1' : '0';
    e[16] = '"';
    e[17] = ',';
    e[18] = '\n';
  }
  return t;
}

// Built at compile time, so a pixel entry is one copy of a constant.
inline constexpr PxlText pxltext = makepxltext();

/// Writes the file up to and including the opening of the table.
void romprologue(FILE* out, const RomVariant& variant, int32_t rows,
                 int32_t columns, int32_t width, const char* base);

/// Writes the end of the table and the clocked read process.
void romepilogue(FILE* out, const RomVariant& variant);

/// Opens a row entry.
inline void rowopen(FILE* out) { px_fwrite("       \"", 1, 8, out); }

/// The character of a pixel in a row entry: its most significant bit.
/// Written as arithmetic: a branch on image data mispredicts half the time.
inline char rowbitchar(uint8_t sample) {
  return static_cast<char>('0' + (sample >> 7));
}

/// Appends one pixel of a row entry.
inline void rowbit(FILE* out, uint8_t sample) {
  px_putc(rowbitchar(sample), out);
}

/// Closes a row entry; only the table's last entry has no comma.
inline void rowclose(FILE* out, bool last) {
  if (last) {
    px_fwrite("\"\n", 1, 2, out);
  } else {
    px_fwrite("\",\n", 1, 3, out);
  }
}

/// Puts an ordinary pixel entry at dst, inside a stream's write window;
/// returns the end of what it put.
inline char* pxlentryat(char* dst, uint8_t sample) {
  std::memcpy(dst, pxltext.entry[sample], pxlentrylen);
  return dst + pxlentrylen;
}

/// Writes one pixel entry; only the table's last entry has no comma.
inline void pxlentry(FILE* out, uint8_t sample, bool last) {
  Window room = writewindow(out);
  if (!last && room.end - room.next >= pxlentrylen) {
    writeadvance(out, pxlentryat(room.next, sample));
  } else if (!last) {
    px_fwrite(pxltext.entry[sample], 1, pxlentrylen, out);
  } else {
    px_fwrite(pxltext.entry[sample], 1, pxlentrylen - 2, out);
    px_putc('\n', out);
  }
}

#endif  // PIXROM_CORE_WRITER_H_
