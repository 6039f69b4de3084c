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

extern const MemMode memmodes[];
extern const int memmodecount;

/// The mode of that key, or null.
const MemMode* findmode(const char* key);

#endif  // PIXROM_PIXMEM_MODES_H_
