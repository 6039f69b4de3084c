// How the samples of a pixel, or of a row, make one memory word.
#ifndef PIXROM_PIXMEM_MODES_H_
#define PIXROM_PIXMEM_MODES_H_

#include <cstdint>

struct MemMode {
  const char* key;         // as written on the command line
  const char* fileprefix;  // then the base name and the extension
  int planes;              // samples a pixel in the raw file
  int width;               // bits a word; 0: as many as the columns
  const char* sampletext;  // what a pixel holds, for the usage text
  /// The word of one pixel from its samples; null for the row mode.
  uint32_t (*pack)(const unsigned char* samples);
};

// The top bits of each channel, red in the word's top bits.
inline uint32_t packgray8(const unsigned char* s) { return s[0]; }
inline uint32_t packrgb444(const unsigned char* s) {
  return uint32_t(s[0] >> 4) << 8 | uint32_t(s[1] >> 4) << 4 | s[2] >> 4;
}
inline uint32_t packrgb565(const unsigned char* s) {
  return uint32_t(s[0] >> 3) << 11 | uint32_t(s[1] >> 2) << 5 | s[2] >> 3;
}
inline uint32_t packrgb332(const unsigned char* s) {
  return uint32_t(s[0] >> 5) << 5 | uint32_t(s[1] >> 5) << 2 | s[2] >> 6;
}
inline uint32_t packrgb888(const unsigned char* s) {
  return uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
}

extern const MemMode memmodes[];
extern const int memmodecount;

/// The mode of that key, or null.
const MemMode* findmode(const char* key);

#endif  // PIXROM_PIXMEM_MODES_H_
