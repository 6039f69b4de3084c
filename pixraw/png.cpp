// PNG through libspng, every chunk's CRC and the image data's Adler-32
// checked, its sizes and the memory its chunks may take limited. An
// interlaced picture's passes are gathered in a temporary file.
#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "decoder.h"
#include "zcheck.h"

namespace {

// Ancillary chunks are kept in memory; this bounds them together, and
// each one, inflated or not: libspng limits every chunk but the image
// data, a compressed text's or colour profile's inflated bytes included,
// whose buffer it doubles as it grows, so that what inflates past half the
// limit is refused. A chunk of 1 MiB may otherwise inflate to 1 GiB.
constexpr size_t chunkcache = 2 * size_t(pngchunklimit);

struct Png {
  spng_ctx* ctx = nullptr;
  int format = 0;
  bool wide = false;  // 16-bit samples, scaled here to 8
  std::vector<uint8_t> decoded;
  Spill spill;
  bool gathered = false;  // an interlaced picture's passes are all in spill
  int next = 0;           // the next row to hand out
  int result = 0;         // what the last row's decoding said
  Input* in = nullptr;
  bool ended = false;        // the file ended where libspng wanted more
  ZCheck* zcheck = nullptr;  // the image data inflated to its end
  int flags = 0;             // libspng's decoding flags
  bool whole = false;        // decoded whole into image
  uint8_t* image = nullptr;
  size_t size = 0;  // of the whole picture, decoded
  // Rows that are the file's own samples, filtered again here and summed,
  // so that the image data is inflated once: its Adler-32 is this sum.
  bool summing = false;
  int step = 0;                // bytes a pixel, as the filters see it
  std::vector<uint8_t> above;  // the row before, unfiltered
  std::vector<uint8_t> filtered;
  uLong adler = 0;
};

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The scanline as the file holds it: its filter's byte, then each sample
// less what the filter predicts from the samples already known.
void sumrow(Png& p, const uint8_t* row, int filter) {
  const size_t n = p.above.size();
  const size_t s = size_t(p.step);
  const uint8_t* up = p.above.data();
  uint8_t* f = p.filtered.data() + 1;
  f[-1] = uint8_t(filter);
  switch (filter) {
    case SPNG_FILTER_SUB:
      for (size_t i = 0; i < n; ++i)
        f[i] = uint8_t(row[i] - (i < s ? 0 : row[i - s]));
      break;
    case SPNG_FILTER_UP:
      for (size_t i = 0; i < n; ++i) f[i] = uint8_t(row[i] - up[i]);
      break;
    case SPNG_FILTER_AVERAGE:
      for (size_t i = 0; i < n; ++i) {
        f[i] = uint8_t(row[i] - ((i < s ? 0 : row[i - s]) + up[i]) / 2);
      }
      break;
    case SPNG_FILTER_PAETH:
      for (size_t i = 0; i < s && i < n; ++i) f[i] = uint8_t(row[i] - up[i]);
      for (size_t i = s; i < n; ++i) {
        f[i] = uint8_t(row[i] - paeth(row[i - s], up[i], up[i - s]));
      }
      break;
    default:
      std::copy(row, row + n, f);
      break;
  }
  p.adler = adler32(p.adler, p.filtered.data(), uInt(n + 1));
  std::copy(row, row + n, p.above.begin());
}

// libspng lets the end of the file pass inside the last chunk, IEND: the
// file is damaged all the same.
int readpng(spng_ctx*, void* user, void* to, size_t n) {
  Png& p = *static_cast<Png*>(user);
  const size_t got = inputread(*p.in, to, n);
  zcheckfeed(p.zcheck, static_cast<const uint8_t*>(to), got);
  if (got == n) return 0;
  p.ended = true;
  return SPNG_IO_EOF;
}

PictureError failure(int code) {
  if (code == SPNG_EMEM) return PictureError::nomemory;
  if (code == SPNG_ECHUNK_LIMITS) return PictureError::chunk;
  if (code == SPNG_EWIDTH || code == SPNG_EHEIGHT || code == SPNG_EUSER_WIDTH ||
      code == SPNG_EUSER_HEIGHT) {
    return PictureError::toolarge;
  }
  return PictureError::corrupt;
}

PictureError decodeone(Png& p) {
  p.result = spng_decode_row(p.ctx, p.decoded.data(), p.decoded.size());
  return p.result == 0 || p.result == SPNG_EOI ? PictureError::none
                                               : failure(p.result);
}

// Each pass row lands on its picture row among the earlier passes' pixels.
// When the last passes are empty, as in a picture one row high, the row
// that ends the image is not the last one decoded: libspng then says so
// when asked for the next row.
PictureError gather(Png& p) {
  for (;;) {
    spng_row_info info{};
    const int next = spng_get_row_info(p.ctx, &info);
    if (next == SPNG_EOI) {
      p.result = SPNG_EOI;
      return PictureError::none;
    }
    if (next != 0) return PictureError::corrupt;
    if (!spillget(p.spill, int(info.row_num), p.decoded.data())) {
      return PictureError::spill;
    }
    const PictureError e = decodeone(p);
    if (e != PictureError::none) return e;
    if (!spillput(p.spill, int(info.row_num), p.decoded.data())) {
      return PictureError::spill;
    }
    if (p.result == SPNG_EOI) return PictureError::none;
  }
}

// The whole picture at its first row.
PictureError wholerow(Png& p, uint8_t* out) {
  if (p.image == nullptr) {
    p.image = static_cast<uint8_t*>(std::malloc(p.size));
    if (p.image == nullptr) return PictureError::nomemory;
    const int e = spng_decode_image(p.ctx, p.image, p.size, p.format, p.flags);
    if (e != 0) return failure(e);
    p.result = SPNG_EOI;
  }
  const size_t n = p.decoded.size();
  const uint8_t* row = p.image + n * size_t(p.next++);
  if (p.wide) {
    std::copy(row, row + n, p.decoded.begin());
  } else {
    std::copy(row, row + n, out);
  }
  return PictureError::none;
}

PictureError pngrow(Decoder& d, uint8_t* out) {
  Png& p = *static_cast<Png*>(d.state);
  uint8_t* to = p.wide ? p.decoded.data() : out;
  if (p.whole) {
    const PictureError e = wholerow(p, out);
    if (e != PictureError::none) return e;
  } else if (p.spill.file != nullptr) {
    if (!p.gathered) {
      const PictureError e = gather(p);
      if (e != PictureError::none) return e;
      p.gathered = true;
    }
    if (!spillget(p.spill, p.next++, p.decoded.data())) {
      return PictureError::spill;
    }
    if (!p.wide) std::copy(p.decoded.begin(), p.decoded.end(), out);
  } else {
    if (p.result == SPNG_EOI) return PictureError::corrupt;
    spng_row_info info{};
    if (p.summing && spng_get_row_info(p.ctx, &info) != 0) {
      return PictureError::corrupt;
    }
    p.result = spng_decode_row(p.ctx, to, p.decoded.size());
    if (p.result != 0 && p.result != SPNG_EOI) return failure(p.result);
    if (p.summing) sumrow(p, to, info.filter);
  }
  if (p.wide) narrow(p.decoded, out, size_t(d.columns) * d.channels);
  return PictureError::none;
}

// The chunks after the image, up to IEND, each with its CRC.
PictureError pngfinish(Decoder& d) {
  Png& p = *static_cast<Png*>(d.state);
  if (p.result != SPNG_EOI) return PictureError::corrupt;
  const int e = spng_decode_chunks(p.ctx);
  if (e != 0) return failure(e);
  if (p.ended) return PictureError::corrupt;
  const ZVerdict v = p.summing ? zcheckendsin(p.zcheck, uint32_t(p.adler))
                               : zcheckended(p.zcheck);
  switch (v) {
    case ZVerdict::whole:
      return PictureError::none;
    case ZVerdict::nomemory:
      return PictureError::nomemory;
    case ZVerdict::damaged:
      break;
  }
  return PictureError::corrupt;
}

void pngfree(Decoder& d) {
  Png* p = static_cast<Png*>(d.state);
  spng_ctx_free(p->ctx);
  zcheckfree(p->zcheck);
  std::free(p->image);
  spillclose(p->spill);
  delete p;
}

// The output format for the header: grey or RGB when there is no
// transparency at 8 bits, RGBA for the rest.
void chooseformat(Decoder& d, Png& p, const spng_ihdr& h, bool trns) {
  const bool alpha = h.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     h.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || trns;
  p.wide = h.bit_depth == 16;
  if (p.wide) {
    p.format = SPNG_FMT_RGBA16;
    d.channels = 4;
  } else if (!alpha && h.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
    p.format = SPNG_FMT_G8;
    d.channels = 1;
  } else if (!alpha) {
    p.format = SPNG_FMT_RGB8;
    d.channels = 3;
  } else {
    p.format = SPNG_FMT_RGBA8;
    d.channels = 4;
  }
}

int64_t pixelbits(const spng_ihdr& h) {
  return int64_t(h.bit_depth) * pngchannels[h.color_type % 7];
}

}  // namespace

PictureError pngopen(Decoder& d) {
  Png* p = new Png;
  d.state = p;
  d.free = pngfree;
  // zlib's own sum of the image data is left out: the rows' sum here, or
  // the check's second inflating, stands for it, and the sum is not made
  // twice. Each chunk's CRC still covers its compressed bytes.
  p->ctx = spng_ctx_new(SPNG_CTX_IGNORE_ADLER32);
  p->zcheck = zcheckopen();
  if (p->ctx == nullptr || p->zcheck == nullptr) return PictureError::nomemory;
  spng_set_crc_action(p->ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_image_limits(p->ctx, maxinputside, maxinputside);
  spng_set_chunk_limits(p->ctx, chunkcache, chunkcache);
  p->in = d.in;
  spng_set_png_stream(p->ctx, readpng, p);
  spng_ihdr h{};
  int e = spng_get_ihdr(p->ctx, &h);
  if (e != 0) return failure(e);
  if (h.width == 0 || h.height == 0) return PictureError::empty;
  d.columns = int(h.width);
  d.rows = int(h.height);
  // Asking for a chunk reads every one before the image data: their
  // failure, a chunk past its limit most of all, is the file's.
  spng_trns trns{};
  e = spng_get_trns(p->ctx, &trns);
  if (e != 0 && e != SPNG_ECHUNKAVAIL) return failure(e);
  chooseformat(d, *p, h, e == 0);
  const int64_t left = inputleft(*d.in);
  const int64_t bytes = int64_t(h.width) * h.height * pixelbits(h) / 8;
  if (left >= 0 && (left + 1) * deflateratio < bytes) {
    return PictureError::corrupt;
  }
  size_t size = 0;
  e = spng_decoded_image_size(p->ctx, p->format, &size);
  if (e != 0) return failure(e);
  // A row of ours and libspng's own rows, at most 8 bytes a pixel, and
  // the chunks it may keep are within the budget at any width the image
  // limits let through; only a whole interlaced picture needs counting.
  static_assert(3 * int64_t{maxinputside} * 8 + int64_t{chunkcache} <=
                decodebudget);
  const int64_t rows = 3 * int64_t(size / h.height) + int64_t(chunkcache);
  p->decoded.resize(size / h.height);
  if (p->format != SPNG_FMT_G8 && p->format != SPNG_FMT_RGB8) {
    p->flags |= SPNG_DECODE_TRNS;
  }
  // An eXIf chunk before the image data may say how the picture is turned.
  spng_exif exif{};
  if (spng_get_exif(p->ctx, &exif) == 0) {
    d.orientation = exiforientation(reinterpret_cast<const uint8_t*>(exif.data),
                                    exif.length);
  }
  // An interlaced picture within the budget is decoded whole by libspng,
  // which lays its passes out far faster than a temporary file can.
  const bool interlaced = h.interlace_method != SPNG_INTERLACE_NONE;
  p->size = size;
  p->whole =
      interlaced && withinbudget(d, int64_t(size), rows) == PictureError::none;
  d.need = 0;
  // The temporary file, within its disk budget, before the image data is
  // read.
  if (interlaced && !p->whole &&
      !spillopen(p->spill, p->decoded.size(), d.rows)) {
    return PictureError::spill;
  }
  // 8-bit grey, RGB and RGBA rows come out as the file holds them.
  const bool own = h.bit_depth == 8 && !interlaced &&
                   ((h.color_type == SPNG_COLOR_TYPE_GRAYSCALE &&
                     p->format == SPNG_FMT_G8) ||
                    (h.color_type == SPNG_COLOR_TYPE_TRUECOLOR &&
                     p->format == SPNG_FMT_RGB8) ||
                    (h.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA &&
                     p->format == SPNG_FMT_RGBA8));
  if (own && zcheckinflatenothing(p->zcheck)) {
    p->summing = true;
    p->step = d.channels;
    p->above.assign(p->decoded.size(), 0);
    p->filtered.resize(p->decoded.size() + 1);
    p->adler = adler32(0, nullptr, 0);
  }
  if (!p->whole) {
    e = spng_decode_image(p->ctx, nullptr, 0, p->format,
                          p->flags | SPNG_DECODE_PROGRESSIVE);
    if (e != 0) return failure(e);
  }
  d.row = pngrow;
  d.finish = pngfinish;
  return PictureError::none;
}
