#include "bits.h"

#include <cmath>
#include <cstdio>

int32_t addrbits(int32_t n) {
  // The logarithm of 0 or of a negative count has no integer ceiling. The
  // files this tool has always written show what x86 makes of that
  // conversion, the most negative int, so give that value without relying on
  // an undefined float-to-int conversion.
  if (n <= 0) return INT32_MIN;
  // Two natural logarithms rather than a bit count: for 2^29 the quotient
  // lands just above 29, and existing ROM files carry the 30 that gives.
  double q = std::log(static_cast<double>(n)) / std::log(2.0);
  return static_cast<int32_t>(std::ceil(q));
}

int32_t romgeometry(int32_t n) {
  std::printf("Numero de direcciones: %i\n", static_cast<int>(n));
  int32_t w = addrbits(n);
  std::printf("Numero de bits de la direcciones direcciones: %i\n",
              static_cast<int>(w));
  return w;
}
