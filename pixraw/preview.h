// The preview: a PNG of what a 4/4/4 VGA screen shows of the raw file, so
// that size, colours and dithering can be chosen before any synthesis. A
// design shows each channel's top 4 bits (a one-bit ROM's bit as 0 or
// 15), a palette's entry through the same 4 bits; the PNG holds them as
// 8-bit samples, each level repeated in both halves (15 as 255).
#ifndef PIXROM_PIXRAW_PREVIEW_H_
#define PIXROM_PIXRAW_PREVIEW_H_

#include <cstddef>
#include <cstdint>
#include <vector>

struct Preview {
  void* png = nullptr;  // libspng's encoder
  void* file = nullptr;
  int columns = 0;
  std::vector<uint8_t> row;  // red, green and blue
  bool failed = false;
  int error = 0;  // the errno of a failed write, 0 when unknown
};

/// Whether this build writes previews: it needs libspng.
bool previewcan();

/// Begins a PNG of columns x rows on fd, which stays the caller's.
bool previewopen(Preview& p, int fd, int columns, int rows);

/// The next row: raw samples (1 grey or 3 colour a pixel), or indices
/// into a palette of red, green and blue.
void previewsamples(Preview& p, const uint8_t* row, int channels);
void previewindices(Preview& p, const uint8_t* index,
                    const std::vector<uint8_t>& palette);

/// Ends the PNG; false when any part of it failed.
bool previewclose(Preview& p);

#endif  // PIXROM_PIXRAW_PREVIEW_H_
