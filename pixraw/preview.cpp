/*
 * Reduces rows of samples or palette indices to 16 levels a channel and passes them one at a time
 * to libspng's progressive encoder. previewopen comes first, as it sizes the one row buffer that
 * both row functions fill. The first encoding error stays in `failed`: later rows are skipped and
 * previewclose returns false. Built without PIXRAW_LIBRARIES, previewopen just fails.
 */
#include "preview.h"

#include <cerrno>
#include <cstdio>

#if defined(PIXRAW_LIBRARIES)
#include <spng.h>
#include <unistd.h>
#endif

namespace {

// What the screen shows of a sample: its top 4 bits, as 8.
uint8_t shown(uint8_t v) { return uint8_t((v >> 4) * 17); }

void put(Preview& p) {
#if defined(PIXRAW_LIBRARIES)
  if (p.failed) return;
  // Cleared so that a failure that sets no errno is kept as 0, not as an older call's error.
  errno = 0;
  const int e = spng_encode_row(static_cast<spng_ctx*>(p.png), p.row.data(),
                                p.row.size());
  // SPNG_EOI marks the last row encoded, not a failure.
  if (e != 0 && e != SPNG_EOI) {
    p.failed = true;
    p.error = errno;
  }
#else
  p.failed = true;
#endif
}

}  // namespace

void previewsamples(Preview& p, const uint8_t* row, int channels) {
  for (size_t x = 0; x < size_t(p.columns); ++x) {
    for (size_t k = 0; k < 3; ++k) {
      // Grey goes to all three channels: 200 becomes 12 * 17 = 204 in each.
      p.row[3 * x + k] =
          shown(row[x * size_t(channels) + (channels == 3 ? k : 0)]);
    }
  }
  put(p);
}

void previewindices(Preview& p, const uint8_t* index,
                    const std::vector<uint8_t>& palette) {
  for (size_t x = 0; x < size_t(p.columns); ++x) {
    for (size_t k = 0; k < 3; ++k) {
      const size_t at = 3 * size_t(index[x]) + k;
      // An index past the palette shows black: with 4 entries (12 bytes), index 5 starts at byte
      // 15.
      p.row[3 * x + k] = at < palette.size() ? shown(palette[at]) : 0;
    }
  }
  put(p);
}

#if defined(PIXRAW_LIBRARIES)

bool previewcan() { return true; }

bool previewopen(Preview& p, int fd, int columns, int rows) {
  p.columns = columns;
  p.row.assign(3 * size_t(columns), 0);
  // previewclose's fclose closes this duplicate, leaving the caller's fd open.
  const int own = dup(fd);
  std::FILE* f = own < 0 ? nullptr : fdopen(own, "wb");
  if (f == nullptr) {
    p.error = errno;
    if (own >= 0) close(own);
    return false;
  }
  p.file = f;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  p.png = ctx;
  spng_ihdr h{};
  h.width = uint32_t(columns);
  h.height = uint32_t(rows);
  h.bit_depth = 8;
  h.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (ctx == nullptr || spng_set_png_file(ctx, f) != 0 ||
      spng_set_ihdr(ctx, &h) != 0 ||
      spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                        SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    p.failed = true;
    return false;
  }
  return true;
}

bool previewclose(Preview& p) {
  if (p.png != nullptr) spng_ctx_free(static_cast<spng_ctx*>(p.png));
  p.png = nullptr;
  bool ok = !p.failed;
  if (p.file != nullptr) {
    errno = 0;
    // Buffered bytes are flushed here, so a full disk may show only now; an earlier error is kept.
    if (std::fclose(static_cast<std::FILE*>(p.file)) != 0 && ok) {
      ok = false;
      p.error = errno;
    }
  }
  p.file = nullptr;
  return ok;
}

#else

bool previewcan() { return false; }

bool previewopen(Preview& p, int, int columns, int) {
  p.columns = columns;
  p.row.assign(3 * size_t(columns), 0);
  p.failed = true;
  return false;
}

bool previewclose(Preview&) { return false; }

#endif
