// The two conversions of the colour tool: red, green and blue per pixel.
#ifndef PIXROM_PIXELTRIAD_COLOR_H_
#define PIXROM_PIXELTRIAD_COLOR_H_

#include <cstdint>

/// Writes one row ROM per colour plane, one bit per pixel.
int32_t color1bit2vhd(int32_t columns, int32_t rows, const char* base);

/// Writes one pixel ROM per colour plane, one 8-bit word per pixel.
int32_t color8bits2vhd(int32_t columns, int32_t rows, const char* base);

#endif  // PIXROM_PIXELTRIAD_COLOR_H_
