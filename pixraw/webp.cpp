// WebP through libwebp, the first frame of an animation through its
// animation decoder. Neither gives rows as they come, so the file is read
// whole and the picture decoded whole: of every format, only WebP takes
// memory by its size, and that is checked against the budget first.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decoder.h"

namespace {

struct Webp {
  uint8_t* file = nullptr;  // the whole file, ours
  size_t size = 0;
  uint8_t* pixels = nullptr;  // ours, or the animation decoder's
  WebPAnimDecoder* animation = nullptr;
  bool animated = false;
  int next = 0;
};

PictureError decode(Decoder& d, Webp& w);

PictureError webprow(Decoder& d, uint8_t* out) {
  Webp& w = *static_cast<Webp*>(d.state);
  if (w.pixels == nullptr) {
    const PictureError e = decode(d, w);
    if (e != PictureError::none) return e;
  }
  const size_t n = size_t(d.columns) * d.channels;
  std::memcpy(out, w.pixels + n * size_t(w.next++), n);
  return PictureError::none;
}

PictureError webpfinish(Decoder&) { return PictureError::none; }

void webpfree(Decoder& d) {
  Webp* w = static_cast<Webp*>(d.state);
  if (w->animation != nullptr) {
    WebPAnimDecoderDelete(w->animation);
  } else {
    std::free(w->pixels);
  }
  std::free(w->file);
  delete w;
}

// The file whole, as long as its RIFF header says, not a byte less. The
// size is a claim: through a pipe the buffer grows with what arrives, so
// that a header's four gigabytes cost nothing until they come.
PictureError readwhole(Decoder& d, Webp& w) {
  Input& in = *d.in;
  const uint8_t* b = in.buffer.data() + in.at;
  const uint32_t riff = uint32_t(b[4]) | uint32_t(b[5]) << 8 |
                        uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  const int64_t total = int64_t(riff) + 8;
  if (inputleft(in) >= 0 && inputleft(in) < total) return PictureError::corrupt;
  if (inputleft(in) >= 0 && total > decodebudget) {
    d.need = total;
    return PictureError::budget;
  }
  size_t room = 0;
  while (int64_t(w.size) < total) {
    if (w.size == room) {
      if (withinbudget(d, int64_t(w.size) + 1) != PictureError::none) {
        d.need = total;
        return PictureError::budget;
      }
      const int64_t more = std::min<int64_t>(
          std::min<int64_t>(total, decodebudget),
          std::max<int64_t>(int64_t(room) * 2, int64_t{1} << 16));
      uint8_t* grown =
          static_cast<uint8_t*>(std::realloc(w.file, size_t(more)));
      if (grown == nullptr) return PictureError::nomemory;
      w.file = grown;
      room = size_t(more);
    }
    const size_t want = std::min<size_t>(room, size_t(total)) - w.size;
    const size_t got = inputread(in, w.file + w.size, want);
    if (got == 0) return PictureError::corrupt;
    w.size += got;
  }
  return PictureError::none;
}

// The canvas of an animation and its two frames of RGBA, which the
// animation decoder keeps.
PictureError firstframe(Decoder& d, Webp& w) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return PictureError::nomemory;
  options.color_mode = MODE_RGBA;
  const WebPData data = {w.file, w.size};
  w.animation = WebPAnimDecoderNew(&data, &options);
  WebPAnimInfo info{};
  int when = 0;
  if (w.animation == nullptr || !WebPAnimDecoderGetInfo(w.animation, &info) ||
      !WebPAnimDecoderGetNext(w.animation, &w.pixels, &when)) {
    return PictureError::corrupt;
  }
  d.animated = info.frame_count > 1;
  return PictureError::none;
}

// The picture whole, at its first row, into pixels of our own, so that
// memory that is not there is told from a damaged file.
PictureError decode(Decoder& d, Webp& w) {
  if (w.animated) return firstframe(d, w);
  const size_t stride = size_t(d.columns) * d.channels;
  const size_t bytes = stride * size_t(d.rows);
  w.pixels = static_cast<uint8_t*>(std::malloc(bytes));
  if (w.pixels == nullptr) return PictureError::nomemory;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return PictureError::nomemory;
  config.output.colorspace = d.channels == 4 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = w.pixels;
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = bytes;
  const VP8StatusCode status = WebPDecode(w.file, w.size, &config);
  WebPFreeDecBuffer(&config.output);
  // Only the pixels are needed from here on.
  std::free(w.file);
  w.file = nullptr;
  if (status == VP8_STATUS_OUT_OF_MEMORY) return PictureError::nomemory;
  return status == VP8_STATUS_OK ? PictureError::none : PictureError::corrupt;
}

}  // namespace

PictureError webpopen(Decoder& d) {
  Webp* w = new Webp;
  d.state = w;
  d.free = webpfree;
  PictureError e = readwhole(d, *w);
  if (e != PictureError::none) return e;
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(w->file, w->size, &f) != VP8_STATUS_OK) {
    return PictureError::corrupt;
  }
  d.columns = f.width;
  d.rows = f.height;
  if (d.columns <= 0 || d.rows <= 0) return PictureError::empty;
  // An animation's canvas is a claim of the header alone.
  e = withincap(d);
  if (e != PictureError::none) return e;
  w->animated = f.has_animation;
  d.channels = f.has_alpha || f.has_animation ? 4 : 3;
  // Ours, and what libwebp takes besides: a lossless picture is decoded
  // whole into 4 bytes a pixel first, an animation keeps two canvases and
  // decodes each frame as large as the canvas at most.
  const int64_t area = int64_t(d.columns) * d.rows;
  int64_t need = area * d.channels;
  if (w->animated) {
    need = 3 * area * 4;
  } else if (f.format == 2) {
    need += 4 * area;
  }
  e = withinbudget(d, need, int64_t(w->size));
  if (e != PictureError::none) return e;
  d.row = webprow;
  d.finish = webpfinish;
  return PictureError::none;
}
