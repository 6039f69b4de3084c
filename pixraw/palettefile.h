// A picture as indexed colour: the raw file of one index a pixel and the
// palette's raw file of red, green and blue triples, written as one set
// through the all-or-nothing commit, both replaced or neither.
#ifndef PIXROM_PIXRAW_PALETTEFILE_H_
#define PIXROM_PIXRAW_PALETTEFILE_H_

#include <cstdint>
#include <string>

#include "decoder.h"
#include "rawfile.h"

/// The palette's raw file beside the index file of the same base name.
constexpr char palettesuffix[] = "_paleta";

struct PaletteResult {
  PictureError picture = PictureError::none;  // how decoding ended
  int uncreated = -1;    // the file (0 indices, 1 palette, 2 preview) not
                         // begun, if any
  int error = 0;         // errno of that failed create or write, 0 if unknown
  int unwritten = -1;    // the file that could not be written or replaced
  bool stored = true;    // the picture's rows went to the temporary file
  bool written = false;  // both files are in place, whole
  int64_t samples = 0;   // index bytes written
  int used = 0;          // distinct colours of the palette
  bool exact = false;    // the palette holds the picture's own colours
};

/// Decodes the picture once, keeping its rows (red, green, blue, at the
/// raw file's size) in a temporary file while counting its colours; then
/// chooses `colours` colours and writes each pixel's index, dithered when
/// s.dither is set, and the palette.
PaletteResult writepalettefiles(Decoder& d, const RawSteps& s, int colors,
                                const std::string& rawname,
                                const std::string& palettename,
                                const std::string& preview);

#endif  // PIXROM_PIXRAW_PALETTEFILE_H_
