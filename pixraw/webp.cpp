// WebP through libwebp, the first frame of an animation through its
// animation decoder. Neither gives rows as they come, so the picture is
// decoded whole: of every format, only WebP takes memory by its size.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <vector>

#include "decoder.h"

namespace {

struct Webp {
  std::vector<uint8_t> file;
  uint8_t* pixels = nullptr;  // libwebp's, or the animation decoder's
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
    WebPFree(w->pixels);
  }
  delete w;
}

// The file whole, as long as its RIFF header says, not a byte less.
PictureError readwhole(Decoder& d, Webp& w) {
  Input& in = *d.in;
  const uint8_t* b = in.buffer.data() + in.at;
  const uint32_t riff = uint32_t(b[4]) | uint32_t(b[5]) << 8 |
                        uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  const int64_t total = int64_t(riff) + 8;
  if (inputleft(in) >= 0 && inputleft(in) < total) return PictureError::corrupt;
  w.file.resize(size_t(total));
  if (inputread(in, w.file.data(), w.file.size()) != w.file.size()) {
    return PictureError::corrupt;
  }
  return PictureError::none;
}

PictureError firstframe(Decoder& d, Webp& w) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return PictureError::nomemory;
  options.color_mode = MODE_RGBA;
  const WebPData data = {w.file.data(), w.file.size()};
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

// The picture whole, at its first row.
PictureError decode(Decoder& d, Webp& w) {
  if (w.animated) return firstframe(d, w);
  int columns = 0, rows = 0;
  w.pixels = d.channels == 4
                 ? WebPDecodeRGBA(w.file.data(), w.file.size(), &columns, &rows)
                 : WebPDecodeRGB(w.file.data(), w.file.size(), &columns, &rows);
  // Only the pixels are needed from here on.
  std::vector<uint8_t>().swap(w.file);
  return w.pixels == nullptr ? PictureError::corrupt : PictureError::none;
}

}  // namespace

PictureError webpopen(Decoder& d) {
  Webp* w = new Webp;
  d.state = w;
  d.free = webpfree;
  PictureError e = readwhole(d, *w);
  if (e != PictureError::none) return e;
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(w->file.data(), w->file.size(), &f) != VP8_STATUS_OK) {
    return PictureError::corrupt;
  }
  d.columns = f.width;
  d.rows = f.height;
  if (d.columns <= 0 || d.rows <= 0) return PictureError::empty;
  w->animated = f.has_animation;
  d.channels = f.has_alpha || f.has_animation ? 4 : 3;
  d.row = webprow;
  d.finish = webpfinish;
  return PictureError::none;
}
