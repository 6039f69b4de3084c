#include "fit.h"

// The Basys 3's Artix-7 (xc7a35t) has 100 RAMB18 of 18 Kbit, the
// iCEBreaker's UP5K 30 SB_RAM40_4K of 4 Kbit, as examples/vga/fit.sh
// counts them; the HX8K's 32 lie between.
const Board largestboard = {"Basys 3", int64_t{100} * 18432};
const Board smallestboard = {"iCEBreaker", int64_t{30} * 4096};

void fittingsize(int columns, int rows, int bitsperpixel, int& fitcolumns,
                 int& fitrows) {
  fitcolumns = fitrows = 1;
  for (int c = columns < 640 ? columns : 640; c >= 1; --c) {
    int r = int((int64_t(c) * rows + columns / 2) / columns);
    if (r < 1) r = 1;
    if (r > 480) continue;
    if (int64_t(c) * r * bitsperpixel <= smallestboard.bits) {
      fitcolumns = c;
      fitrows = r;
      return;
    }
  }
}
