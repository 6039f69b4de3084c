/*
 * Each conversion hands raw2roms its own red, green and blue keys and returns the result
 * unchanged.
 */
#include "color.h"

#include "convert.h"

int32_t color1bit2vhd(int32_t columns, int32_t rows, const char* base) {
  static const VariantKey planes[] = {red1, green1, blue1};
  return raw2roms(planes, 3, columns, rows, base);
}

int32_t color8bits2vhd(int32_t columns, int32_t rows, const char* base) {
  static const VariantKey planes[] = {red8, green8, blue8};
  return raw2roms(planes, 3, columns, rows, base);
}
