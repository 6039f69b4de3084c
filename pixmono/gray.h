// The two conversions of the greyscale tool: one sample per pixel.
#ifndef PIXROM_PIXMONO_GRAY_H_
#define PIXROM_PIXMONO_GRAY_H_

#include <cstdint>

/// Writes rom1b_<base>.vhd, one word per row, one bit per pixel.
int32_t gray1bit2vhd(int32_t columns, int32_t rows, const char* base);

/// Writes rom8b_<base>.vhd, one 8-bit word per pixel.
int32_t gray8bits2vhd(int32_t columns, int32_t rows, const char* base);

#endif  // PIXROM_PIXMONO_GRAY_H_
