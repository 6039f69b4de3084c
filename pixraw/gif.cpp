// GIF through giflib: the first frame on the logical screen, pixels outside
// it and the transparent colour see-through. The rest of the file is read
// to its trailer, so that a truncated file is refused and more frames are
// noticed. An interlaced frame is gathered in a temporary file.
#include <gif_lib.h>

#include <vector>

#include "decoder.h"

namespace {

struct Gif {
  GifFileType* file = nullptr;
  const ColorMapObject* colors = nullptr;
  int transparent = -1;
  int left = 0, top = 0, width = 0, height = 0;  // the frame on the screen
  bool direct = false;  // the frame is the whole screen, not interlaced
  std::vector<GifPixelType> line;
  Spill spill;
  bool gathered = false;
  int next = 0;
};

int readgif(GifFileType* g, GifByteType* to, int n) {
  return int(inputread(*static_cast<Input*>(g->UserData), to, size_t(n)));
}

// The index rows of the frame, from the file's order to the picture's.
PictureError gather(Gif& g) {
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  const bool interlaced = g.file->Image.Interlace;
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
    const int first = interlaced ? start[pass] : 0;
    for (int y = first; y < g.height; y += interlaced ? step[pass] : 1) {
      if (DGifGetLine(g.file, g.line.data(), g.width) != GIF_OK) {
        return PictureError::corrupt;
      }
      if (!spillput(g.spill, y, g.line.data())) return PictureError::spill;
    }
  }
  return PictureError::none;
}

bool paint(const Gif& g, const GifPixelType* line, int columns, int channels,
           uint8_t* out) {
  for (int x = 0; x < columns; ++x, out += channels) {
    const int fx = x - g.left;
    if (fx < 0 || fx >= g.width) {
      out[0] = out[1] = out[2] = out[3] = 0;
      continue;
    }
    const int i = line[fx];
    if (i >= g.colors->ColorCount) return false;
    const GifColorType& c = g.colors->Colors[i];
    out[0] = c.Red;
    out[1] = c.Green;
    out[2] = c.Blue;
    if (channels == 4) out[3] = i == g.transparent ? 0 : 255;
  }
  return true;
}

PictureError gifrow(Decoder& d, uint8_t* out) {
  Gif& g = *static_cast<Gif*>(d.state);
  const int y = g.next++;
  if (g.direct) {
    if (DGifGetLine(g.file, g.line.data(), g.width) != GIF_OK) {
      return PictureError::corrupt;
    }
  } else {
    if (!g.gathered) {
      const PictureError e = gather(g);
      if (e != PictureError::none) return e;
      g.gathered = true;
    }
    if (y < g.top || y >= g.top + g.height) {
      std::fill(out, out + size_t(d.columns) * d.channels, uint8_t{0});
      return PictureError::none;
    }
    if (!spillget(g.spill, y - g.top, g.line.data())) {
      return PictureError::spill;
    }
  }
  return paint(g, g.line.data(), d.columns, d.channels, out)
             ? PictureError::none
             : PictureError::corrupt;
}

bool skipextension(GifFileType* f) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(f, &code, &block) != GIF_OK) return false;
  while (block != nullptr) {
    if (DGifGetExtensionNext(f, &block) != GIF_OK) return false;
  }
  return true;
}

// The records after the first frame, up to the trailer.
PictureError giffinish(Decoder& d) {
  Gif& g = *static_cast<Gif*>(d.state);
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.file, &type) != GIF_OK) {
      return PictureError::corrupt;
    }
    if (type == TERMINATE_RECORD_TYPE) return PictureError::none;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!skipextension(g.file)) return PictureError::corrupt;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      d.animated = true;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetImageDesc(g.file) != GIF_OK ||
          DGifGetCode(g.file, &code, &block) != GIF_OK) {
        return PictureError::corrupt;
      }
      while (block != nullptr) {
        if (DGifGetCodeNext(g.file, &block) != GIF_OK) {
          return PictureError::corrupt;
        }
      }
    } else {
      return PictureError::corrupt;
    }
  }
}

void giffree(Decoder& d) {
  Gif* g = static_cast<Gif*>(d.state);
  int error = 0;
  if (g->file != nullptr) DGifCloseFile(g->file, &error);
  spillclose(g->spill);
  delete g;
}

// The records before the first frame: a graphic control extension may name
// its transparent colour.
bool firstframe(Gif& g) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.file, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE)
      return DGifGetImageDesc(g.file) == GIF_OK;
    if (type != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(g.file, &code, &block) != GIF_OK) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      g.transparent = block[1] & 1 ? block[4] : -1;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(g.file, &block) != GIF_OK) return false;
    }
  }
}

PictureError frame(Decoder& d, Gif& g) {
  const GifImageDesc& f = g.file->Image;
  g.left = f.Left;
  g.top = f.Top;
  g.width = f.Width;
  g.height = f.Height;
  g.colors = f.ColorMap != nullptr ? f.ColorMap : g.file->SColorMap;
  if (g.colors == nullptr || g.width <= 0 || g.height <= 0) {
    return PictureError::corrupt;
  }
  // Readers differ on such a frame (cut to the screen, or the screen
  // grown to it): it is named rather than guessed at.
  if (g.left + g.width > d.columns || g.top + g.height > d.rows) {
    d.unsupported = "un GIF cuyo primer fotograma se sale de su pantalla";
    return PictureError::unsupported;
  }
  const int64_t left = inputleft(*d.in);
  if (left >= 0 && (left + 1) * lzwratio < int64_t(g.width) * g.height) {
    return PictureError::corrupt;
  }
  // A row of 4 bytes a pixel is within the budget at any width GIF's 16
  // bits can give.
  static_assert(int64_t{maxinputside} * 4 <= decodebudget);
  g.direct = !f.Interlace && g.width == d.columns && g.height == d.rows;
  d.channels = g.transparent >= 0 || !g.direct ? 4 : 3;
  g.line.resize(size_t(g.width));
  if (!g.direct && !spillopen(g.spill, size_t(g.width), g.height)) {
    return PictureError::spill;
  }
  return PictureError::none;
}

}  // namespace

PictureError gifopen(Decoder& d) {
  Gif* g = new Gif;
  d.state = g;
  d.free = giffree;
  int error = 0;
  g->file = DGifOpen(d.in, readgif, &error);
  if (g->file == nullptr) {
    return error == D_GIF_ERR_NOT_ENOUGH_MEM ? PictureError::nomemory
                                             : PictureError::corrupt;
  }
  d.columns = g->file->SWidth;
  d.rows = g->file->SHeight;
  if (d.columns == 0 || d.rows == 0) return PictureError::empty;
  if (!firstframe(*g)) return PictureError::corrupt;
  const PictureError e = frame(d, *g);
  if (e != PictureError::none) return e;
  d.row = gifrow;
  d.finish = giffinish;
  return PictureError::none;
}
