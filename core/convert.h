// The conversion both tools share: one raw file in, one ROM file per colour
// plane out, with every stream opened, checked and closed here.
#ifndef PIXROM_CORE_CONVERT_H_
#define PIXROM_CORE_CONVERT_H_

#include <cstdint>

#include "variants.h"

/// Most planes a pixel has: red, green and blue.
constexpr int maxplanes = 3;

/// Converts "<base>.raw", whose pixels hold nplanes interleaved samples, into
/// one ROM per plane; keys[k] names the ROM of sample k of each pixel. All
/// planes share one word kind. Returns the status for the process: 0 on
/// success, -1 when closing the raw file fails, 1 when the raw file cannot be
/// opened or read, an output cannot be created, written, closed or replaced, or
/// memory runs out; every failure has its message on standard output.
int32_t raw2roms(const VariantKey* keys, int nplanes, int32_t columns,
                 int32_t rows, const char* base);

#endif  // PIXROM_CORE_CONVERT_H_
