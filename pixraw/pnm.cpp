// Netpbm's formats, P1 to P6, every maxval from 1 to 65535: each sample
// scaled to 0-255 as pamdepth 255 scales it, rounded to the nearest level;
// two-byte samples are big-endian. Bitmaps (P1, P4) are 1 for black.
#include <cstring>
#include <vector>

#include "decoder.h"

namespace {

struct Pnm {
  int kind = 0;  // the digit of the magic number
  int maxval = 255;
  int samples = 0;  // a row's
  std::vector<uint8_t> raw;
};

bool blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

// The rest of a comment, its '#' taken; returns the byte that ends it.
int comment(Input& in) {
  int c = inputbyte(in);
  while (c != '\n' && c != '\r' && c != -1) c = inputbyte(in);
  return c;
}

// Skips blanks and comments; returns the first other byte, -1 at the end.
int skip(Input& in) {
  for (int c;;) {
    c = inputbyte(in);
    if (c == '#') c = comment(in);
    if (!blank(c)) return c;
  }
}

// A whole number of the header or of a plain raster, then the one byte
// after it; -1 when there is none or it passes `limit`. A comment right
// after the digits ends the number as a blank would, as netpbm reads it:
// the byte after is then the one that ends the comment.
long number(Input& in, int first, long limit, int& after) {
  if (first < '0' || first > '9') return -1;
  long v = 0;
  int c = first;
  for (; c >= '0' && c <= '9'; c = inputbyte(in)) {
    v = v * 10 + (c - '0');
    if (v > limit) return -1;
  }
  after = c == '#' ? comment(in) : c;
  return v;
}

uint8_t scale(long v, long maxval) {
  return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
}

// One sample of a plain raster, scaled; -1 when it is damaged. Bitmap
// digits need nothing between them; a number must end in a blank, as
// netpbm reads it: digits cut by the end of the file may be the start of
// a larger value.
int plainsample(Input& in, const Pnm& p) {
  const int c = skip(in);
  if (p.kind == 1) return c == '0' ? 255 : c == '1' ? 0 : -1;
  int after = 0;
  const long v = number(in, c, p.maxval, after);
  if (v < 0 || !blank(after)) return -1;
  return scale(v, p.maxval);
}

PictureError plainrow(Decoder& d, uint8_t* out) {
  const Pnm& p = *static_cast<Pnm*>(d.state);
  for (int i = 0; i < p.samples; ++i) {
    const int v = plainsample(*d.in, p);
    if (v < 0) return PictureError::corrupt;
    out[i] = static_cast<uint8_t>(v);
  }
  return PictureError::none;
}

PictureError rawrow(Decoder& d, uint8_t* out) {
  Pnm& p = *static_cast<Pnm*>(d.state);
  if (inputread(*d.in, p.raw.data(), p.raw.size()) != p.raw.size()) {
    return PictureError::corrupt;
  }
  if (p.kind == 4) {
    for (int x = 0; x < p.samples; ++x) {
      out[x] = (p.raw[size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
  } else if (p.maxval == 255) {
    std::memcpy(out, p.raw.data(), p.raw.size());
  } else if (p.maxval < 256) {
    for (int i = 0; i < p.samples; ++i) {
      if (p.raw[size_t(i)] > p.maxval) return PictureError::corrupt;
      out[i] = scale(p.raw[size_t(i)], p.maxval);
    }
  } else {
    for (int i = 0; i < p.samples; ++i) {
      const long v = p.raw[2 * size_t(i)] << 8 | p.raw[2 * size_t(i) + 1];
      if (v > p.maxval) return PictureError::corrupt;
      out[i] = scale(v, p.maxval);
    }
  }
  return PictureError::none;
}

PictureError done(Decoder&) { return PictureError::none; }

void release(Decoder& d) { delete static_cast<Pnm*>(d.state); }

// The bytes the raster needs at the least: exactly that when binary; a
// digit a sample when a plain bitmap, a digit and a blank after it when
// plain grey or colour.
int64_t rasterbytes(const Pnm& p, int rows) {
  const int64_t n = int64_t(p.samples) * rows;
  if (p.kind >= 4) return int64_t(p.raw.size()) * rows;
  return p.kind == 1 ? n : 2 * n;
}

// The header after the magic number; false when it is damaged.
bool header(Decoder& d, Pnm& p) {
  int after = 0;
  d.columns = int(number(*d.in, skip(*d.in), maxinputside + 1L, after));
  if (d.columns < 0 || !blank(after)) return false;
  d.rows = int(number(*d.in, skip(*d.in), maxinputside + 1L, after));
  if (d.rows < 0 || !blank(after)) return false;
  if (p.kind != 1 && p.kind != 4) {
    p.maxval = int(number(*d.in, skip(*d.in), 65535, after));
    if (p.maxval < 1 || !blank(after)) return false;
  } else {
    p.maxval = 1;
  }
  return true;
}

}  // namespace

PictureError pnmopen(Decoder& d) {
  Input& in = *d.in;
  inputbyte(in);
  Pnm* p = new Pnm;
  d.state = p;
  d.free = release;
  p->kind = inputbyte(in) - '0';
  if (!header(d, *p)) return PictureError::corrupt;
  if (d.columns == 0 || d.rows == 0) return PictureError::empty;
  if (d.columns > maxinputside || d.rows > maxinputside) {
    return PictureError::toolarge;
  }
  d.channels = p->kind == 3 || p->kind == 6 ? 3 : 1;
  p->samples = d.columns * d.channels;
  const size_t width = p->maxval > 255 ? 2 : 1;
  // A row, of at most 3 samples of 2 bytes a pixel, is within the budget
  // at any width the cap lets through.
  static_assert(int64_t{maxinputside} * 3 * 2 <= decodebudget);
  p->raw.resize(p->kind == 4 ? (size_t(d.columns) + 7) / 8
                             : size_t(p->samples) * width);
  const int64_t left = inputleft(in);
  if (left >= 0 && left < rasterbytes(*p, d.rows)) {
    return PictureError::corrupt;
  }
  d.row = p->kind <= 3 ? plainrow : rawrow;
  d.finish = done;
  return PictureError::none;
}
