// Whether a ROM fits the block RAM of the boards the project builds for,
// and a size that makes it fit when it does not: the VGA flow's own
// model (examples/vga/blockram.txt and fit.sh), so that pixraw suggests
// the size the flow would fit.
#ifndef PIXROM_PIXRAW_FIT_H_
#define PIXROM_PIXRAW_FIT_H_

#include <cstdint>

struct Board {
  const char* name;
  int64_t bits;  // of block RAM
};

/// The largest board of examples/vga and the smallest.
extern const Board largestboard, smallestboard;

/// The ROMs the VGA designs keep of a picture: `roms` row ROMs of one bit
/// a pixel and a word a row (mono: one), or `roms` ROMs of a word a pixel
/// of which the design keeps `lane` bits (a colour design's three planes
/// of 4, an index of its colours' bits).
struct Design {
  bool rowrom;
  int roms, lane;
};

/// The design of a one-bit picture, of a grey or a colour one, or of an
/// index of `colours` colours (0 when the picture has none).
Design designof(bool onebit, int channels, int colors);

/// Whether the design of a columns x rows picture fits none of the
/// boards' block RAM.
bool fitsnoboard(int columns, int rows, const Design& design);

/// The largest columns x rows of the picture's aspect, within 640 x 480
/// and the picture, whose design fits the smallest board, as the flow
/// fits it; 1 x 1 when none does.
void fittingsize(int columns, int rows, const Design& design, int& fitcolumns,
                 int& fitrows);

#endif  // PIXROM_PIXRAW_FIT_H_
