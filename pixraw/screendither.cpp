#include "screendither.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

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

namespace {

constexpr int mixbits = 7;
constexpr int mixdrop = 8 - mixbits;

size_t mixslot(int r, int g, int b) {
  return size_t(r >> mixdrop) << (2 * mixbits) |
         size_t(g >> mixdrop) << mixbits | size_t(b >> mixdrop);
}

// The lightness that orders a mix, Rec. 601's weights in thousandths.
int lightness(const int* e) { return 299 * e[0] + 587 * e[1] + 114 * e[2]; }

// Each step adds the entry that brings the mean of those chosen nearest
// the colour, less far entries: the cost is the mean's squared miss (times
// the steps) plus the entry's own squared distance, so that a mix stays
// among the entries around the colour rather than keep the mean exact
// with far ones, which a screen shows as noise (the lowest index on a
// tie). Where the colour is an entry, every step takes it.
void makemix(Mixer& m, size_t slot, int r, int g, int b) {
  uint8_t* mix = &m.mixes[slot * mixsteps];
  const int want[3] = {r, g, b};
  long sum[3] = {0, 0, 0};
  for (int s = 0; s < mixsteps; ++s) {
    long best = LONG_MAX;
    int chosen = 0;
    for (int i = 0; i < m.n; ++i) {
      const int* e = &m.colours[size_t(3 * i)];
      long d = 0, near = 0;
      for (int k = 0; k < 3; ++k) {
        const long off = sum[k] + e[k] - long(s + 1) * want[k];
        d += off * off;
        near += long(e[k] - want[k]) * (e[k] - want[k]);
      }
      d += near;
      if (d < best) {
        best = d;
        chosen = i;
      }
    }
    mix[s] = uint8_t(chosen);
    for (int k = 0; k < 3; ++k) sum[k] += m.colours[size_t(3 * chosen + k)];
  }
  std::stable_sort(mix, mix + mixsteps, [&](uint8_t a, uint8_t c) {
    return lightness(&m.colours[size_t(3 * a)]) <
           lightness(&m.colours[size_t(3 * c)]);
  });
  m.made[slot] = 1;
}

}  // namespace

bool mixerinit(Mixer& m, const std::vector<uint8_t>& rgb) {
  m.colours.assign(rgb.begin(), rgb.end());
  m.n = int(rgb.size() / 3);
  // Zeroed by the system as pages are first touched: a picture of few
  // colours touches few of them.
  const size_t slots = size_t{1} << (3 * mixbits);
  m.mixes = static_cast<uint8_t*>(std::calloc(slots, mixsteps + 1));
  m.made = m.mixes + slots * mixsteps;
  return m.mixes != nullptr;
}

void mixerfree(Mixer& m) {
  std::free(m.mixes);
  m.mixes = m.made = nullptr;
}

uint8_t mixpick(Mixer& m, int r, int g, int b, size_t x, int y) {
  const size_t slot = mixslot(r, g, b);
  if (!m.made[slot]) {
    // The middle of the slot's colours stands for them all.
    constexpr int half = (1 << mixdrop) / 2;
    makemix(m, slot, (r >> mixdrop << mixdrop) + half,
            (g >> mixdrop << mixdrop) + half, (b >> mixdrop << mixdrop) + half);
  }
  return m.mixes[slot * mixsteps + pairtile[y % tileside][x % tileside]];
}

void mixrow(Mixer& m, const uint8_t* rgb, size_t columns, int y,
            uint8_t* index) {
  for (size_t x = 0; x < columns; ++x) {
    const uint8_t* c = rgb + 3 * x;
    const long other = long(x) + pairside[y % tileside][x % tileside];
    const uint8_t* p =
        other < 0 || size_t(other) >= columns ? c : rgb + 3 * size_t(other);
    // A pair near in every channel picks by its mean, as both its pixels
    // see the same: on a smooth ramp or in grain they take the same entry.
    const bool near = std::abs(c[0] - p[0]) <= pairnear &&
                      std::abs(c[1] - p[1]) <= pairnear &&
                      std::abs(c[2] - p[2]) <= pairnear;
    if (near) {
      index[x] = mixpick(m, (c[0] + p[0]) / 2, (c[1] + p[1]) / 2,
                         (c[2] + p[2]) / 2, x, y);
    } else {
      index[x] = mixpick(m, c[0], c[1], c[2], x, y);
    }
  }
}
