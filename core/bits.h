// Bit characters of a sample, the address width of a ROM and the geometry
// report that opens every conversion.
#ifndef PIXROM_CORE_BITS_H_
#define PIXROM_CORE_BITS_H_

#include <cstdint>

/// Writes the eight characters '0'/'1' of the low byte of value into bits:
/// bits[i] is bit i. Nothing past bits[7] is touched. A constant expression,
/// so that the writer's table of pixel entries is built from it.
constexpr void int2bin(int32_t value, char* bits) {
  int32_t r = static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFu);
  int32_t b = 128;
  for (int i = 7; i >= 0; --i) {
    if (r >= b) {
      bits[i] = '1';
      r -= b;
    } else {
      bits[i] = '0';
    }
    b /= 2;
  }
}

/// Address width of a ROM of n words: the ceiling of ln(n) / ln(2).
/// Counts of 0 or less give INT32_MIN.
int32_t addrbits(int32_t n);

/// Prints the two-line geometry report for n words and returns addrbits(n).
int32_t romgeometry(int32_t n);

#endif  // PIXROM_CORE_BITS_H_
