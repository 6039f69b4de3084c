#include "modes.h"

#include <cstring>

namespace {

uint32_t grey8(const unsigned char* s) { return s[0]; }

// The top bits of each channel, red in the word's top bits.
uint32_t rgb444(const unsigned char* s) {
  return uint32_t(s[0] >> 4) << 8 | uint32_t(s[1] >> 4) << 4 | s[2] >> 4;
}

uint32_t rgb565(const unsigned char* s) {
  return uint32_t(s[0] >> 3) << 11 | uint32_t(s[1] >> 2) << 5 | s[2] >> 3;
}

uint32_t rgb332(const unsigned char* s) {
  return uint32_t(s[0] >> 5) << 5 | uint32_t(s[1] >> 5) << 2 | s[2] >> 6;
}

uint32_t rgb888(const unsigned char* s) {
  return uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
}

}  // namespace

// The row mode is pixmono 1's word: one bit a pixel, column 0 on top.
const MemMode memmodes[] = {
    {"1", "rom1b_", 1, 0, "una palabra por fila, un bit por pixel", nullptr},
    {"8", "rom8b_", 1, 8, "una palabra de 8 bits por pixel", grey8},
    {"rgb444", "romrgb444_", 3, 12, "12 bits por pixel, 4 de cada color",
     rgb444},
    {"rgb565", "romrgb565_", 3, 16, "16 bits por pixel, 5, 6 y 5", rgb565},
    {"rgb332", "romrgb332_", 3, 8, "8 bits por pixel, 3, 3 y 2", rgb332},
    {"rgb888", "romrgb888_", 3, 24, "24 bits por pixel, 8 de cada color",
     rgb888},
};
const int memmodecount = sizeof memmodes / sizeof memmodes[0];

const MemMode* findmode(const char* key) {
  for (const MemMode& m : memmodes) {
    if (std::strcmp(m.key, key) == 0) return &m;
  }
  return nullptr;
}
