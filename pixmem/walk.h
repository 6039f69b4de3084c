// The one walk over a raw file that every format and mode shares: the
// samples in row-major order become words, address 0 first.
#ifndef PIXROM_PIXMEM_WALK_H_
#define PIXROM_PIXMEM_WALK_H_

#include <cstdint>

#include "blockio.h"
#include "memout.h"
#include "modes.h"

enum class Walked { ok, readfailed, writefailed, tooshort, toolong };

struct WalkResult {
  Walked how = Walked::ok;
  int64_t rawbytes = 0;  // the raw file's bytes, when not the picture's
};

/// Reads the picture's samples from `in` (a reader of its own, not a
/// tee's) and hands each word to out. A raw file that ends early, or holds
/// more bytes than the picture, is read to its end to say how many it has.
WalkResult rawwalk(BlockReader& in, const MemMode& mode, int32_t columns,
                   int32_t rows, MemOut& out);

#endif  // PIXROM_PIXMEM_WALK_H_
