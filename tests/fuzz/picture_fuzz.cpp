// Arbitrary bytes through pixraw's decoding and every later step: whatever
// the file, the decoder either refuses it or gives a picture within the
// size cap whose every step keeps its shape.
#include <cstdint>
#include <cstdlib>

#include "picture.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture p;
  if (decodepicture(data, size, p) != PictureError::none) return 0;
  check(p.columns >= 1 && p.rows >= 1 && p.columns <= maxside &&
        p.rows <= maxside && p.channels >= 1 && p.channels <= 4);
  check(p.samples.size() == size_t(p.columns) * p.rows * p.channels);
  // Keep the later steps cheap on the large pictures the fuzzer finds.
  if (size_t(p.columns) * p.rows > 4096 * 4096) return 0;
  tochannels(p, size % 2 == 0 ? 1 : 3);
  resizearea(p, 1 + p.columns / 2, 1 + p.rows % 7);
  dither(p);
  check(p.samples.size() == size_t(p.columns) * p.rows * p.channels);
  for (uint8_t v : p.samples) check(v == 0 || v == 255);
  return 0;
}
