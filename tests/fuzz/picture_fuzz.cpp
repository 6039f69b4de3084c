// Arbitrary bytes through pixraw's decoders and every later step: whatever
// the file, a decoder either refuses it or hands out rows of its size, and
// every step keeps their shape. The bytes reach the decoders as a file, the
// one way pixraw reads a picture.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder.h"
#include "picture.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The rows of an opened picture through grey or colour, a resize and one
// bit, as pixraw's raw file takes them.
void steps(Decoder& d, size_t size) {
  const int want = size % 2 == 0 ? 1 : 3;
  const int columns = 1 + d.columns / 2, rows = 1 + d.rows % 7;
  std::vector<uint8_t> in(size_t(d.columns) * d.channels);
  std::vector<uint8_t> made(size_t(d.columns) * want);
  std::vector<uint8_t> out(size_t(columns) * want);
  Resize r;
  resizeinit(r, d.columns, d.rows, columns, rows, want);
  OneBit b;
  b.dither = size % 3 == 0;
  onebitinit(b, columns, want);
  int done = 0;
  for (int j = 0; j < d.rows; ++j) {
    if (d.row(d, in.data()) != PictureError::none) return;
    torow(in.data(), d.channels, d.columns, want, made.data());
    resizefeed(r, made.data());
    while (resizenext(r, j, out.data())) {
      onebitrow(b, out.data());
      for (uint8_t v : out) check(v == 0 || v == 255);
      ++done;
    }
  }
  if (d.finish(d) == PictureError::none) check(done == rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("picture", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  Input in;
  check(inputopen(in, ("/proc/self/fd/" + std::to_string(fd)).c_str()));
  Decoder d;
  if (decoderopen(d, in) == PictureError::none) {
    check(d.columns >= 1 && d.rows >= 1 && d.columns <= maxinputside &&
          d.rows <= maxinputside && d.channels >= 1 && d.channels <= 4);
    // Pictures past 4 megapixels take seconds under the sanitizers; those
    // that lie about their size are refused before this.
    if (int64_t{d.columns} * d.rows <= 2048 * 2048) steps(d, size);
  }
  decoderfree(d);
  inputclose(in);
  return 0;
}
