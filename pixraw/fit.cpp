#include "fit.h"

#include "blockram.h"

namespace {

// The board of that name in the table; the table's first when none is.
const BoardRam& boardram(const char* name) {
  for (const BoardRam& b : boardrams) {
    bool same = true;
    for (int i = 0; same; ++i) {
      same = b.name[i] == name[i];
      if (same && name[i] == '\0') return b;
    }
  }
  return boardrams[0];
}

int64_t boardbits(const char* name) {
  const BoardRam& b = boardram(name);
  return int64_t{b.blocks} * b.blockbits;
}

// The fewest blocks of board `b` that hold a ROM of `depth` words of
// `width` bits, over the shapes the ROM can be mapped onto.
int64_t romblocks(const BoardRam& b, int64_t depth, int64_t width) {
  int64_t best = -1;
  for (int i = 0; i < b.shapes; ++i) {
    const BlockShape& s = b.shape[i];
    const int64_t n = (width + s.bits - 1) / s.bits *
                      ((depth + s.words - 1) / s.words) * s.cost;
    if (best < 0 || n < best) best = n;
  }
  return best;
}

// GHDL writes a ROM of one word, or of 32 bits or fewer, as logic, which
// takes no block (a pixel ROM's words have 8 bits there).
bool logicrom(int64_t words, int64_t bits) {
  return words == 1 || words * bits <= 32;
}

int64_t blocks(const BoardRam& b, const Design& d, int columns, int rows) {
  if (d.rowrom) {
    return logicrom(rows, columns) ? 0 : d.roms * romblocks(b, rows, columns);
  }
  const int64_t words = int64_t{columns} * rows;
  return logicrom(words, 8) ? 0 : d.roms * romblocks(b, words, d.lane);
}

}  // namespace

const Board largestboard = {"Basys 3", boardbits("basys3")};
const Board smallestboard = {"iCEBreaker", boardbits("icebreaker")};

Design designof(bool onebit, int channels, int colors) {
  if (colors > 0) {
    // An index in the narrowest lane of 1, 2, 4 or 8 bits that holds it.
    int lane = 1;
    while ((1 << lane) < colors) lane *= 2;
    return {false, 1, lane};
  }
  if (onebit) return {true, channels, 1};
  if (channels == 3) return {false, 3, 4};
  return {false, 1, 8};
}

bool fitsnoboard(int columns, int rows, const Design& design) {
  for (const BoardRam& b : boardrams) {
    if (blocks(b, design, columns, rows) <= b.blocks) return false;
  }
  return true;
}

// A size is of the aspect of C x R when one scale s gives both within a
// pixel, |c - s C| < 1 and |r - s R| < 1; the block count only grows
// with the size, so for each column count the first row count that fits
// is its largest.
void fittingsize(int columns, int rows, const Design& design, int& fitcolumns,
                 int& fitrows) {
  const BoardRam& b = boardram("icebreaker");
  const int64_t C = columns, R = rows;
  const int64_t maxc = C < 640 ? C : 640, maxr = R < 480 ? R : 480;
  int64_t best = 0;
  fitcolumns = fitrows = 1;
  for (int64_t c = maxc; c >= 1; --c) {
    int64_t hi = ((c + 1) * R + C - 1) / C;
    if (hi > maxr) hi = maxr;
    if (c * hi <= best) break;
    int64_t lo = (c - 1) * R - C;
    lo = lo < 0 ? 1 : lo / C + 1;
    for (int64_t r = hi; r >= lo; --r) {
      if (blocks(b, design, int(c), int(r)) <= b.blocks) {
        if (c * r > best) {
          best = c * r;
          fitcolumns = int(c);
          fitrows = int(r);
        }
        break;
      }
    }
  }
}
