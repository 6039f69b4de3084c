// A decoded picture streamed to its raw file a few rows at a time, through
// the all-or-nothing commit of the ROM tools' outputs.
#ifndef PIXROM_PIXRAW_RAWFILE_H_
#define PIXROM_PIXRAW_RAWFILE_H_

#include <cstdint>
#include <string>

#include "decoder.h"

struct RawSteps {
  int channels = 1;           // 1 grey, 3 colour
  int columns = 0, rows = 0;  // of the raw file
  bool onebit = false;        // samples made 0 and 255
  bool dither = false;
  bool screen = false;  // each sample dithered to a 4-bit screen's levels
  bool invert = false;
  int threshold = 128;
};

struct RawResult {
  PictureError picture = PictureError::none;  // how decoding ended
  bool created = false;                       // the raw file could be begun
  int error = 0;   // why it could not be begun or written: an errno value, 0
                   // when unknown
  int failed = 0;  // the file that failed: 0 the raw file, 1 preview
  bool written = false;  // the raw file is in place, whole
  int64_t samples = 0;
  // Samples of 128 or more, which a 1-bit ROM makes 1, and samples under.
  bool bright = false, dark = false;
};

/// Takes each row of the raw file as it is made: its samples, and how many.
using RowSink = void (*)(void* context, uint8_t* row, size_t n);

/// Decodes every row and makes each a row of the raw file (alpha, grey or
/// colour, resizing; not the one bit, which the writer applies), handing it
/// to sink; ends with the decoder's check of the rest of the file.
PictureError rawrows(Decoder& d, const RawSteps& s, RowSink sink,
                     void* context);

/// Decodes every row, makes each a row of the raw file and writes it; the
/// raw file replaces an earlier one only when all went well.
/// With a preview's name, the preview too, in the same set.
RawResult writerawfile(Decoder& d, const RawSteps& s, const std::string& name,
                       const std::string& preview);

#endif  // PIXROM_PIXRAW_RAWFILE_H_
