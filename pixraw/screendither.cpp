#include "screendither.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Eight pairs, laid as bricks: each row's pairs sit one pixel along from
// the row above's, and each threshold's pair lies as far as it can from
// those before it, so that coverage grows evenly.
const uint8_t pairtile[tileside][tileside] = {
    {0, 0, 4, 4},
    {6, 2, 2, 6},
    {5, 5, 1, 1},
    {3, 7, 7, 3},
};

namespace {

// How near the two samples of a pair must be for the pair to decide by
// their mean: a smooth ramp's neighbours, and a flat area's grain, lie
// within 6 levels; an edge or texture past it keeps each pixel's own.
constexpr int pairnear = 6;

// Where each pixel's pair lies: the pixel after it (+1) or before it (-1),
// across the tile's edge for a pair that wraps.
const int8_t pairside[tileside][tileside] = {
    {1, -1, 1, -1},
    {-1, 1, -1, 1},
    {1, -1, 1, -1},
    {-1, 1, -1, 1},
};

// The sample a pair decides by, twice over: the sum of the pair's two when
// they lie within pairnear of each other, so that on a smooth ramp both
// take the same level and neither stands alone; a pixel's own twice at an
// edge or in texture, which keeps its sharpness, and at the picture's
// sides.
int pairsum(const uint8_t* row, size_t columns, int channels, size_t x, int y,
            int k) {
  const int v = row[x * size_t(channels) + size_t(k)];
  const long other = long(x) + pairside[y % tileside][x % tileside];
  if (other < 0 || size_t(other) >= columns) return 2 * v;
  const int p = row[size_t(other) * size_t(channels) + size_t(k)];
  return std::abs(v - p) <= pairnear ? v + p : 2 * v;
}

}  // namespace

void screenrow(uint8_t* row, size_t columns, int channels, int y) {
  const uint8_t* tile = pairtile[y % tileside];
  // The pair's sums first: the row is made levels in place.
  std::vector<int> sums(columns * size_t(channels));
  for (size_t x = 0; x < columns; ++x) {
    for (int k = 0; k < channels; ++k) {
      sums[x * size_t(channels) + size_t(k)] =
          pairsum(row, columns, channels, x, y, k);
    }
  }
  for (size_t x = 0; x < columns; ++x) {
    const int t = tile[x % tileside];
    for (int k = 0; k < channels; ++k) {
      // The sample in eighths of the step of 17, rounded: the eighths past
      // its level say how many of the eight thresholds take the one above.
      const int sum = sums[x * size_t(channels) + size_t(k)];
      const int eighths = (sum * 8 + 17) / 34;
      const int level = eighths / mixsteps + (eighths % mixsteps > t ? 1 : 0);
      row[x * size_t(channels) + size_t(k)] = uint8_t(17 * level);
    }
  }
}
