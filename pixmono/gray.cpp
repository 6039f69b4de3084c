/*
 * Each function hands raw2roms a list holding one variant key and returns its result unchanged.
 */
#include "gray.h"

#include "convert.h"

int32_t gray1bit2vhd(int32_t columns, int32_t rows, const char* base) {
  static const VariantKey keys[] = {VariantKey::gray1};
  return raw2roms(keys, 1, columns, rows, base);
}

int32_t gray8bits2vhd(int32_t columns, int32_t rows, const char* base) {
  static const VariantKey keys[] = {VariantKey::gray8};
  return raw2roms(keys, 1, columns, rows, base);
}
