#include "orient.h"

#include <cstdlib>
#include <cstring>

namespace {

// The decoder underneath, and the picture it gave, as stored.
struct Turned {
  Decoder inner;
  uint8_t* pixels = nullptr;
  int next = 0;  // the next row to hand out, of the turned picture
};

// Where the stored picture's pixel for turned column x of row y lies:
// EXIF's eight orientations, each the way to undo what the camera stored.
void source(int orientation, int w, int h, int x, int y, int& sx, int& sy) {
  switch (orientation) {
    case 2:  // mirrored left to right
      sx = w - 1 - x, sy = y;
      return;
    case 3:  // half a turn
      sx = w - 1 - x, sy = h - 1 - y;
      return;
    case 4:  // mirrored top to bottom
      sx = x, sy = h - 1 - y;
      return;
    case 5:  // mirrored about the main diagonal
      sx = y, sy = x;
      return;
    case 6:  // stored a quarter turn left: turned right
      sx = y, sy = h - 1 - x;
      return;
    case 7:  // mirrored about the other diagonal
      sx = w - 1 - y, sy = h - 1 - x;
      return;
    case 8:  // stored a quarter turn right: turned left
      sx = w - 1 - y, sy = x;
      return;
  }
  sx = x, sy = y;
}

PictureError gatherall(Decoder& d, Turned& t) {
  Decoder& in = t.inner;
  const size_t rowbytes = size_t(in.columns) * in.channels;
  t.pixels = static_cast<uint8_t*>(std::malloc(rowbytes * size_t(in.rows)));
  if (t.pixels == nullptr) return PictureError::nomemory;
  for (int y = 0; y < in.rows; ++y) {
    const PictureError e = in.row(in, t.pixels + rowbytes * size_t(y));
    if (e != PictureError::none) return e;
  }
  d.animated = in.animated;
  return PictureError::none;
}

PictureError turnedrow(Decoder& d, uint8_t* out) {
  Turned& t = *static_cast<Turned*>(d.state);
  if (t.pixels == nullptr) {
    const PictureError e = gatherall(d, t);
    if (e != PictureError::none) return e;
  }
  const Decoder& in = t.inner;
  const size_t c = size_t(in.channels), rowbytes = size_t(in.columns) * c;
  const int y = t.next++;
  for (int x = 0; x < d.columns; ++x) {
    int sx = 0, sy = 0;
    source(d.orientation, in.columns, in.rows, x, y, sx, sy);
    std::memcpy(out + size_t(x) * c,
                t.pixels + rowbytes * size_t(sy) + size_t(sx) * c, c);
  }
  return PictureError::none;
}

PictureError turnedfinish(Decoder& d) {
  Turned& t = *static_cast<Turned*>(d.state);
  const PictureError e = t.inner.finish(t.inner);
  d.animated = t.inner.animated;
  return e;
}

void turnedfree(Decoder& d) {
  Turned* t = static_cast<Turned*>(d.state);
  decoderfree(t->inner);
  std::free(t->pixels);
  delete t;
}

}  // namespace

const char* orientationwords(int orientation) {
  static const char* const words[] = {
      "",
      "",
      "se refleja de izquierda a derecha",
      "se gira media vuelta",
      "se refleja de arriba abajo",
      "se refleja en su diagonal",
      "se gira un cuarto de vuelta a la derecha",
      "se refleja en su otra diagonal",
      "se gira un cuarto de vuelta a la izquierda",
  };
  return orientation >= 2 && orientation <= 8 ? words[orientation] : "";
}

PictureError orientapply(Decoder& d) {
  if (d.orientation < 2 || d.orientation > 8) return PictureError::none;
  // The turned picture is held beside what the decoder keeps until its
  // last row, a progressive JPEG's coefficients most of all.
  const PictureError over =
      withinbudget(d, int64_t(d.columns) * d.rows * d.channels, d.held);
  if (over != PictureError::none) return over;
  Turned* t = new Turned;
  t->inner = d;
  d.state = t;
  d.row = turnedrow;
  d.finish = turnedfinish;
  d.free = turnedfree;
  if (d.orientation >= 5) {
    d.columns = t->inner.rows;
    d.rows = t->inner.columns;
  }
  return PictureError::none;
}
