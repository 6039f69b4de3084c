// Whether a ROM fits the block RAM of the boards the project builds for,
// and a size that makes it fit when it does not.
#ifndef PIXROM_PIXRAW_FIT_H_
#define PIXROM_PIXRAW_FIT_H_

#include <cstdint>

struct Board {
  const char* name;
  int64_t bits;  // of block RAM
};

/// The largest board of examples/vga and the smallest.
extern const Board largestboard, smallestboard;

/// The largest columns x rows of about the picture's aspect, within
/// 640 x 480, whose ROM of `bitsperpixel` fits the smallest board.
void fittingsize(int columns, int rows, int bitsperpixel, int& fitcolumns,
                 int& fitrows);

#endif  // PIXROM_PIXRAW_FIT_H_
