/*
 * Holds the table of pixel modes and finds a row by its key.
 */
#include "modes.h"

#include <cstring>

// The row mode is pixmono 1's word: one bit a pixel, column 0 on top.
const MemMode memmodes[] = {
    {"1", "rom1b_", 1, 0, "una palabra por fila, un bit por pixel", nullptr},
    {"8", "rom8b_", 1, 8, "una palabra de 8 bits por pixel", packgray8},
    {"rgb444", "romrgb444_", 3, 12, "12 bits por pixel, 4 de cada color",
     packrgb444},
    {"rgb565", "romrgb565_", 3, 16, "16 bits por pixel, 5, 6 y 5", packrgb565},
    {"rgb332", "romrgb332_", 3, 8, "8 bits por pixel, 3, 3 y 2", packrgb332},
    {"rgb888", "romrgb888_", 3, 24, "24 bits por pixel, 8 de cada color",
     packrgb888},
};
// Taken from the array itself, so a new row needs no second edit; users of the header cannot see
// the array's size.
const int memmodecount = sizeof memmodes / sizeof memmodes[0];

// Keys must match whole and in case, so RGB444 gives null.
const MemMode* findmode(const char* key) {
  for (const MemMode& m : memmodes) {
    if (std::strcmp(m.key, key) == 0) return &m;
  }
  return nullptr;
}
