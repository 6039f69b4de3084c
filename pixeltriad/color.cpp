/*
 * Hands both conversions to raw2roms with three variant keys in the order red, green, blue; they
 * differ only in passing the one-bit or the 8-bit keys.
 */
#include "color.h"

#include "convert.h"

int32_t color1bit2vhd(int32_t columns, int32_t rows, const char* base) {
  static const VariantKey keys[] = {VariantKey::red1, VariantKey::green1,
                                    VariantKey::blue1};
  return raw2roms(keys, 3, columns, rows, base);
}

int32_t color8bits2vhd(int32_t columns, int32_t rows, const char* base) {
  static const VariantKey keys[] = {VariantKey::red8, VariantKey::green8,
                                    VariantKey::blue8};
  return raw2roms(keys, 3, columns, rows, base);
}
