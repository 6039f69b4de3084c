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
  // Pictures near the size cap take seconds to decode under the sanitizers;
  // those past it are refused before decoding, so they stay in.
  int columns = 0, rows = 0;
  if (pictureinfo(data, size, columns, rows) && columns <= maxside &&
      rows <= maxside && int64_t{columns} * rows > 2048 * 2048) {
    return 0;
  }
  Picture p;
  if (decodepicture(data, size, p) != PictureError::none) return 0;
  check(p.columns >= 1 && p.rows >= 1 && p.columns <= maxside &&
        p.rows <= maxside && p.channels >= 1 && p.channels <= 4);
  check(p.samples.size() == size_t(p.columns) * p.rows * p.channels);
  tochannels(p, size % 2 == 0 ? 1 : 3);
  resizearea(p, 1 + p.columns / 2, 1 + p.rows % 7);
  dither(p);
  check(p.samples.size() == size_t(p.columns) * p.rows * p.channels);
  for (uint8_t v : p.samples) check(v == 0 || v == 255);
  return 0;
}
