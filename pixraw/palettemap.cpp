// The nearest palette entry of every pixel, through cubes of colour that
// each know the few entries that can be nearest inside them.
#include <algorithm>
#include <climits>

#include "quantise.h"

namespace {

// A cube's entry in Mapper::cubes: its one candidate, or (with owntable)
// where its table of 512 lies, or not made yet.
constexpr uint32_t owntable = 0x80000000u;
constexpr uint32_t unfilled = 0xffffffffu;

// The mapper's cubes: 8 levels a side, 32768 of them.
constexpr int cubebits = 5;
constexpr int sidebits = 8 - cubebits;
constexpr int cubeside = 1 << sidebits;
constexpr size_t cubecolors = size_t{1} << (3 * sidebits);

}  // namespace

namespace {

// The least and the most squared distance from an entry to any colour of
// a cube, channel by channel.
int nearestin(int v, int low, int high) {
  return v < low ? low - v : v > high ? v - high : 0;
}

int farthestin(int v, int low, int high) { return std::max(v - low, high - v); }

// Whether entry j is as near as entry i to some colour of the cube: the
// difference of their squared distances is linear in the colour, least at
// a corner.
bool reaches(const Mapper& m, int j, int i, const int* low, const int* high) {
  long least = 0;
  for (int k = 0; k < 3; ++k) {
    const long a = m.colors[size_t(3 * i + k)], b = m.colors[size_t(3 * j + k)];
    const long slope = 2 * (a - b);
    least += slope * (slope > 0 ? low[k] : high[k]) + b * b - a * a;
  }
  return least <= 0;
}

// The entries that can be nearest to a colour of the cube: each one no
// farther at its nearest than the entry whose farthest is least, and as
// near somewhere as the entry nearest the cube's centre; that one first,
// then the others by their least distance, so that the search ends soon.
void cubecandidates(const Mapper& m, size_t cube, std::vector<int>& least,
                    std::vector<uint8_t>& order) {
  int low[3], high[3];
  for (int k = 0; k < 3; ++k) {
    low[k] =
        int(cube >> (cubebits * (2 - k)) & ((1 << cubebits) - 1)) * cubeside;
    high[k] = low[k] + cubeside - 1;
  }
  int bound = INT_MAX, centred = 0;
  long fromcentre = LONG_MAX;
  for (int i = 0; i < m.n; ++i) {
    int near = 0, far = 0;
    long twice = 0;  // twice the distance in each channel, squared
    for (int k = 0; k < 3; ++k) {
      const int c = m.colors[size_t(3 * i + k)];
      const int a = nearestin(c, low[k], high[k]);
      const int b = farthestin(c, low[k], high[k]);
      near += a * a;
      far += b * b;
      const long t = 2 * c - low[k] - high[k];
      twice += t * t;
    }
    least[size_t(i)] = near;
    bound = std::min(bound, far);
    if (twice < fromcentre) {
      fromcentre = twice;
      centred = i;
    }
  }
  order.assign(1, uint8_t(centred));
  for (int i = 0; i < m.n; ++i) {
    if (i != centred && least[size_t(i)] <= bound &&
        reaches(m, i, centred, low, high)) {
      order.push_back(uint8_t(i));
    }
  }
  std::stable_sort(order.begin() + 1, order.end(),
                   [&](uint8_t a, uint8_t b) { return least[a] < least[b]; });
}

}  // namespace

void mapperinit(Mapper& m, const Palette& p, int columns, bool dither) {
  m.colors.assign(p.rgb.begin(), p.rgb.end());
  m.n = int(p.rgb.size() / 3);
  m.dither = dither;
  m.row = 0;
  m.width = size_t(columns);
  m.here.assign((m.width + 2) * 3, 0);
  m.below.assign(m.here.size(), 0);
  m.least.assign(size_t(m.n), 0);
  m.candidates.clear();
  // The first 256 bytes of the table are the indices themselves: a cube of
  // one candidate points at its own, whatever the colour in it.
  m.table.resize(256);
  for (size_t i = 0; i < 256; ++i) m.table[i] = uint8_t(i);
  m.cubes.assign(size_t{1} << (3 * cubebits), unfilled);
}

namespace {

// The nearest entry among the cube's candidates; a tie goes to the lower
// index, as the candidates are not in index order.
uint8_t search(const Mapper& m, int r, int g, int b) {
  const uint8_t* c = m.candidates.data();
  const uint8_t* end = c + m.candidates.size();
  uint8_t best = *c;
  int least = INT_MAX;
  for (; c != end; ++c) {
    const int* e = &m.colors[size_t(3 * *c)];
    int d = (r - e[0]) * (r - e[0]);
    if (d > least) continue;
    d += (g - e[1]) * (g - e[1]);
    if (d > least) continue;
    d += (b - e[2]) * (b - e[2]);
    if (d < least || (d == least && *c < best)) {
      least = d;
      best = *c;
    }
  }
  return best;
}

// The nearest entry of each of the cube's colours, the first time a
// colour falls in it.
void fillcube(Mapper& m, size_t cube) {
  cubecandidates(m, cube, m.least, m.candidates);
  if (m.candidates.size() == 1) {
    m.cubes[cube] = m.candidates[0];
    return;
  }
  const size_t at = m.table.size();
  m.table.resize(at + cubecolors);
  const int r = int(cube >> (2 * cubebits)) * cubeside;
  const int g = int(cube >> cubebits & ((1 << cubebits) - 1)) * cubeside;
  const int b = int(cube & ((1 << cubebits) - 1)) * cubeside;
  for (size_t i = 0; i < cubecolors; ++i) {
    const int dr = int(i >> (2 * sidebits)),
              dg = int(i >> sidebits & (cubeside - 1)),
              db = int(i & (cubeside - 1));
    m.table[at + i] = search(m, r + dr, g + dg, b + db);
  }
  m.cubes[cube] = uint32_t(at) | owntable;
}

// The nearest entry, in two lookups and no branch once the cube is made:
// a cube of one candidate reads its own index, any other its table.
inline uint8_t lookup(const uint32_t* cubes, const uint8_t* table, int r, int g,
                      int b) {
  constexpr int drop = 8 - cubebits;
  constexpr int in = cubeside - 1;
  const uint32_t e = cubes[size_t(r >> drop) << (2 * cubebits) |
                           size_t(g >> drop) << cubebits | size_t(b >> drop)];
  const size_t inside =
      size_t((r & in) << (2 * sidebits) | (g & in) << sidebits | (b & in));
  const size_t mask = size_t(0) - size_t(e >> 31);
  return table[(e & ~owntable) + (inside & mask)];
}

// Makes the colour's cube first when it is not made yet.
inline void ready(Mapper& m, int r, int g, int b) {
  constexpr int drop = 8 - cubebits;
  const size_t cube = size_t(r >> drop) << (2 * cubebits) |
                      size_t(g >> drop) << cubebits | size_t(b >> drop);
  if (m.cubes[cube] == unfilled) fillcube(m, cube);
}

inline uint8_t nearest(Mapper& m, int r, int g, int b) {
  ready(m, r, g, b);
  return lookup(m.cubes.data(), m.table.data(), r, g, b);
}

// The part of a pixel's error (16 times it) that its neighbours take.
// Two levels of it stay: in a flat area within two levels of an entry,
// the grain of a photo or a JPEG's ripple would otherwise scatter lone
// pixels of the entries around it, which a screen shows as specks; past
// them the whole error goes on, so that a gradient between two entries
// mixes them and shows no contour. And no more than 24 levels go on, so
// that a colour the palette cannot reach (a saturated area with few
// entries) does not pile its error up into streaks. Both measured on
// the bench's real pictures (doc/picture-quality.md).
int passedon(int e) {
  constexpr int kept = 16 * 2, most = 16 * 24;
  e = e > kept ? e - kept : e < -kept ? e + kept : 0;
  return std::clamp(e, -most, most);
}

// Sierra Lite's weights, half to the next pixel and a quarter to each of
// the two below, every other row run right to left (serpentine), so that
// the error does not drift one way into diagonal streaks. The colour
// wanted, the pixel with its error, clamped, takes its nearest entry.
void ditherrow(Mapper& m, const uint8_t* rgb, uint8_t* index) {
  std::fill(m.below.begin(), m.below.end(), 0);
  const bool back = m.row++ % 2 == 1;
  const long step = back ? -3 : 3;
  // Local pointers: the index bytes written could alias anything else.
  int* here = m.here.data() + 3;
  int* below = m.below.data() + 3;
  const int* colors = m.colors.data();
  for (size_t n = 0; n < m.width; ++n) {
    const size_t x = back ? m.width - 1 - n : n;
    int v[3], q[3];
    for (size_t k = 0; k < 3; ++k) {
      v[k] = std::clamp(16 * rgb[3 * x + k] + here[3 * x + k], 0, 16 * 255);
      q[k] = (v[k] + 8) >> 4;
    }
    const uint8_t i = nearest(m, q[0], q[1], q[2]);
    index[x] = i;
    for (size_t k = 0; k < 3; ++k) {
      const int e = passedon(v[k] - 16 * colors[3 * size_t(i) + k]);
      const long at = long(3 * x + k);
      const int ahead = e / 2, behind = e / 4;
      here[at + step] += ahead;
      below[at - step] += behind;
      below[at] += e - ahead - behind;
    }
  }
  m.here.swap(m.below);
}

}  // namespace

void maprow(Mapper& m, const uint8_t* rgb, uint8_t* index) {
  if (m.dither) {
    ditherrow(m, rgb, index);
    return;
  }
  // Local pointers, as the index bytes written could alias anything; the
  // table moves only when a cube is made.
  const uint32_t* cubes = m.cubes.data();
  const uint8_t* table = m.table.data();
  for (size_t x = 0; x < m.width; ++x) {
    const int r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
    constexpr int drop = 8 - cubebits;
    if (cubes[size_t(r >> drop) << (2 * cubebits) |
              size_t(g >> drop) << cubebits | size_t(b >> drop)] == unfilled) {
      ready(m, r, g, b);
      table = m.table.data();
    }
    index[x] = lookup(cubes, table, r, g, b);
  }
}
