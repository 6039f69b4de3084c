// BMP of our own, as the formats have no Debian library: 1, 2, 4 and 8 bits
// through a palette, 16, 24 and 32 bits with the usual layouts or bit
// fields, rows stored bottom-up or top-down. The pixel data must all be
// there before a row is made; compressed variants are named, not read.
// Bottom-up rows are read backwards by seeking, or gathered in a temporary
// file when the picture comes through a pipe.
#include <cstring>
#include <vector>

#include "decoder.h"

namespace {

struct Bmp {
  int bits = 0;
  bool bottomup = true;
  uint32_t mask[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::vector<uint8_t> palette;     // red, green, blue a colour
  std::vector<uint8_t> raw;         // one stored row
  int64_t data = 0;                 // where the pixels begin
  int next = 0;
  Spill spill;
  bool gathered = false;
};

// A field's value made 8 bits by repeating its bits, as ImageMagick and
// most readers widen 5 and 6 bits; 255 for an absent alpha.
uint8_t widen(uint32_t pixel, uint32_t field) {
  if (field == 0) return 255;
  // Wide enough that a mask of all 32 bits shifts out whole.
  const uint64_t mask = field;
  int shift = 0, width = 0;
  while (!(mask >> shift & 1)) ++shift;
  while (mask >> (shift + width) & 1) ++width;
  const uint64_t v = (pixel & mask) >> shift;
  uint64_t out = 0;
  int filled = 0;
  for (; filled < 8; filled += width) out = out << width | v;
  return static_cast<uint8_t>(out >> (filled - 8));
}

bool contiguous(uint32_t mask) {
  if (mask == 0) return false;
  while (!(mask & 1)) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

bool paint(const Bmp& b, int columns, int channels, uint8_t* out) {
  const uint8_t* r = b.raw.data();
  for (int x = 0; x < columns; ++x, out += channels) {
    if (b.bits <= 8) {
      const int shift = 8 - b.bits - (x * b.bits) % 8;
      const size_t i =
          (r[size_t(x) * b.bits / 8] >> shift) & ((1 << b.bits) - 1);
      if (3 * i >= b.palette.size()) return false;
      std::memcpy(out, &b.palette[3 * i], 3);
      continue;
    }
    const uint8_t* p = r + size_t(x) * (b.bits / 8);
    if (b.bits == 24 && channels == 3) {
      // Blue, green, red: the common case, without the fields.
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      continue;
    }
    const uint32_t pixel = le(p, b.bits / 8);
    for (int k = 0; k < channels; ++k) out[k] = widen(pixel, b.mask[k]);
  }
  return true;
}

// The stored row that is picture row y, as the file allows reaching it.
PictureError storedrow(Decoder& d, Bmp& b, int y) {
  Input& in = *d.in;
  if (!b.bottomup) {
    return inputread(in, b.raw.data(), b.raw.size()) == b.raw.size()
               ? PictureError::none
               : PictureError::corrupt;
  }
  const int stored = d.rows - 1 - y;
  if (in.size >= 0) {
    const int64_t at = b.data + int64_t(stored) * int64_t(b.raw.size());
    return inputreadat(in, at, b.raw.data(), b.raw.size())
               ? PictureError::none
               : PictureError::corrupt;
  }
  if (!b.gathered) {
    for (int i = 0; i < d.rows; ++i) {
      if (inputread(in, b.raw.data(), b.raw.size()) != b.raw.size()) {
        return PictureError::corrupt;
      }
      if (!spillput(b.spill, i, b.raw.data())) return PictureError::spill;
    }
    b.gathered = true;
  }
  return spillget(b.spill, stored, b.raw.data()) ? PictureError::none
                                                 : PictureError::spill;
}

PictureError bmprow(Decoder& d, uint8_t* out) {
  Bmp& b = *static_cast<Bmp*>(d.state);
  const PictureError e = storedrow(d, b, b.next++);
  if (e != PictureError::none) return e;
  return paint(b, d.columns, d.channels, out) ? PictureError::none
                                              : PictureError::corrupt;
}

PictureError bmpfinish(Decoder&) { return PictureError::none; }

void bmpfree(Decoder& d) {
  Bmp* b = static_cast<Bmp*>(d.state);
  spillclose(b->spill);
  delete b;
}

// The masks of the pixel layout, from the header or the usual ones.
bool layout(Bmp& b, uint32_t compression, const uint8_t* masks, uint32_t dib) {
  if (b.bits <= 8) return compression == 0;
  if (compression == 0) {
    const bool five = b.bits == 16;
    b.mask[0] = five ? 0x7c00 : 0xff0000;
    b.mask[1] = five ? 0x03e0 : 0x00ff00;
    b.mask[2] = five ? 0x001f : 0x0000ff;
    return true;
  }
  if (b.bits == 24) return false;
  for (int k = 0; k < 4; ++k) b.mask[k] = le(masks + 4 * k, 4);
  // The plain header's bit fields have no alpha; the later ones may.
  if (compression == 3 && dib == 40) b.mask[3] = 0;
  for (int k = 0; k < 3; ++k) {
    if (!contiguous(b.mask[k])) return false;
  }
  return b.mask[3] == 0 || contiguous(b.mask[3]);
}

PictureError palette(Decoder& d, Bmp& b, uint32_t used) {
  const uint32_t most = 1u << b.bits;
  const uint32_t n = used == 0 ? most : used;
  if (n > most) return PictureError::corrupt;
  b.palette.resize(size_t(n) * 3);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t e[4];
    if (inputread(*d.in, e, 4) != 4) return PictureError::corrupt;
    b.palette[3 * i] = e[2];
    b.palette[3 * i + 1] = e[1];
    b.palette[3 * i + 2] = e[0];
  }
  return PictureError::none;
}

PictureError header(Decoder& d, Bmp& b) {
  uint8_t h[14 + 124] = {};
  if (inputread(*d.in, h, 18) != 18) return PictureError::corrupt;
  const uint32_t dib = le(h + 14, 4);
  if (dib == 12) {
    d.unsupported = "un BMP de OS/2";
    return PictureError::unsupported;
  }
  if (dib < 40 || dib > 124) return PictureError::corrupt;
  if (inputread(*d.in, h + 18, dib - 4) != dib - 4)
    return PictureError::corrupt;
  b.data = le(h + 10, 4);
  const int32_t width = int32_t(le(h + 18, 4)), height = int32_t(le(h + 22, 4));
  b.bits = int(le(h + 28, 2));
  const uint32_t compression = le(h + 30, 4);
  if (compression == 1 || compression == 2 || compression == 4 ||
      compression == 5) {
    d.unsupported = "un BMP comprimido";
    return PictureError::unsupported;
  }
  const uint8_t* masks = h + 54;
  if ((compression == 3 || compression == 6) && dib == 40) {
    const size_t n = compression == 3 ? 12 : 16;
    if (inputread(*d.in, h + 54, n) != n) return PictureError::corrupt;
  }
  if (b.bits == 64) {
    // Sixteen bits a channel, in linear light: a kind of its own.
    d.unsupported = "un BMP de 64 bits";
    return PictureError::unsupported;
  }
  const bool bits = b.bits == 1 || b.bits == 2 || b.bits == 4 || b.bits == 8 ||
                    b.bits == 16 || b.bits == 24 || b.bits == 32;
  if (le(h + 26, 2) != 1 || !bits || !layout(b, compression, masks, dib)) {
    return PictureError::corrupt;
  }
  if (width <= 0 || height == 0 || height == INT32_MIN) {
    return width == 0 || height == 0 ? PictureError::empty
                                     : PictureError::corrupt;
  }
  d.columns = width;
  d.rows = height < 0 ? -height : height;
  b.bottomup = height > 0;
  if (d.columns > maxinputside || d.rows > maxinputside) {
    return PictureError::toolarge;
  }
  if (b.bits <= 8) {
    const PictureError e = palette(d, b, le(h + 46, 4));
    if (e != PictureError::none) return e;
  }
  return d.in->taken <= b.data ? PictureError::none : PictureError::corrupt;
}

}  // namespace

PictureError bmpopen(Decoder& d) {
  Bmp* b = new Bmp;
  d.state = b;
  d.free = bmpfree;
  PictureError e = header(d, *b);
  if (e != PictureError::none) return e;
  d.channels = b->mask[3] != 0 ? 4 : 3;
  const int64_t stored = (int64_t(d.columns) * b->bits + 31) / 32 * 4;
  // A stored row, at most 4 bytes a pixel, is within the budget at any
  // width the cap lets through.
  static_assert(int64_t{maxinputside} * 4 <= decodebudget);
  b->raw.resize(size_t(stored));
  const int64_t pixels = int64_t(b->raw.size()) * d.rows;
  if (d.in->size >= 0 && d.in->size < b->data + pixels) {
    return PictureError::corrupt;
  }
  // The gap up to the pixels, read through: a pipe cannot seek.
  for (int64_t skip = b->data - d.in->taken; skip > 0; --skip) {
    if (inputbyte(*d.in) < 0) return PictureError::corrupt;
  }
  if (b->bottomup && d.in->size < 0 &&
      !spillopen(b->spill, b->raw.size(), d.rows)) {
    return PictureError::spill;
  }
  d.row = bmprow;
  d.finish = bmpfinish;
  return PictureError::none;
}
