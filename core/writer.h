// The writer of the generated VHDL text. Every operation appends to the
// caller's block writer and keeps no state; the caller owns the file.
#ifndef PIXROM_CORE_WRITER_H_
#define PIXROM_CORE_WRITER_H_

#include <cstdint>
#include <cstring>

#include "bits.h"
#include "blockio.h"
#include "variants.h"

/// Length of an ordinary pixel entry, with its comma and line end.
constexpr size_t pxlentrylen = 18 + lineendlen;

// The conversion loops put pixel entries straight into a writer's block and
// spill it only after a run of them; the one that straddles the block's end
// lands in the slack past it.
static_assert(pxlentrylen <= blockslack, "a pixel entry overruns the slack");

/// The text of an ordinary pixel entry for each sample: seven blanks, the
/// eight bits in quotes, most significant first, a comma and a line end.
struct PxlText {
  char entry[256][pxlentrylen];
};

constexpr PxlText makepxltext() {
  PxlText t{};
  for (int s = 0; s < 256; ++s) {
    char bits[8] = {};
    int2bin(s, bits);
    char* e = t.entry[s];
    for (int i = 0; i < 7; ++i) e[i] = ' ';
    e[7] = '"';
    for (int i = 0; i < 8; ++i) e[8 + i] = bits[7 - i];
    e[16] = '"';
    e[17] = ',';
    for (size_t i = 0; i < lineendlen; ++i) e[18 + i] = lineend[i];
  }
  return t;
}

// Built at compile time, so a pixel entry is one copy of a constant.
inline constexpr PxlText pxltext = makepxltext();

/// Appends text, each "\n" in it as the platform's line end.
void writetext(BlockWriter& out, const char* text);

/// Writes the file up to and including the opening of the table.
void romprologue(BlockWriter& out, const RomVariant& variant, int32_t rows,
                 int32_t columns, int32_t width, const char* base);

/// Writes the end of the table and the clocked read process.
void romepilogue(BlockWriter& out, const RomVariant& variant);

/// Opens a row entry.
inline void rowopen(BlockWriter& out) { writerput(out, "       \"", 8); }

/// The character of a pixel in a row entry: its most significant bit.
/// Written as arithmetic, which the compiler turns into vector code; a
/// branch on image data would mispredict half the time.
constexpr char rowbitchar(uint8_t sample) {
  return static_cast<char>('0' + (sample >> 7));
}

// int2bin is the one definition of a sample's bits; the fast form above
// must agree with it for every sample, or the build stops here.
constexpr bool rowbitsagree() {
  for (int s = 0; s < 256; ++s) {
    if (rowbitchar(static_cast<uint8_t>(s)) != pxltext.entry[s][8]) {
      return false;
    }
  }
  return true;
}
static_assert(rowbitsagree(), "rowbitchar differs from int2bin's bit 7");

/// Appends one pixel of a row entry.
inline void rowbit(BlockWriter& out, uint8_t sample) {
  const char c = rowbitchar(sample);
  writerput(out, &c, 1);
}

/// Closes a row entry; only the table's last entry has no comma.
inline void rowclose(BlockWriter& out, bool last) {
  writerput(out, "\",", last ? 1 : 2);
  writerput(out, lineend, lineendlen);
}

/// Puts an ordinary pixel entry at dst, inside a writer's block; returns the
/// end of what it put.
inline char* pxlentryat(char* dst, uint8_t sample) {
  std::memcpy(dst, pxltext.entry[sample], pxlentrylen);
  return dst + pxlentrylen;
}

/// Writes one pixel entry; only the table's last entry has no comma.
inline void pxlentry(BlockWriter& out, uint8_t sample, bool last) {
  if (last) {
    writerput(out, pxltext.entry[sample], 17);
    writerput(out, lineend, lineendlen);
  } else {
    writerput(out, pxltext.entry[sample], pxlentrylen);
  }
}

#endif  // PIXROM_CORE_WRITER_H_
