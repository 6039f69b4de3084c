// The dithering for a 4/4/4 screen, on drawn pictures whose answer is
// known: a shown level stays flat, a gradient keeps its mean, a smooth
// ramp and every flat colour come out without a pixel unlike all eight of
// its neighbours, and the tile's pattern is the one worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "screendither.h"

namespace {

// A picture of `channels` samples a pixel, dithered row by row.
std::vector<uint8_t> dithered(std::vector<uint8_t> p, int w, int h,
                              int channels) {
  for (int y = 0; y < h; ++y) {
    screenrow(&p[size_t(y) * size_t(w) * size_t(channels)], size_t(w), channels,
              y);
  }
  return p;
}

// Pixels unlike all eight neighbours, the picture taken as tiled around
// its edges when `wrap`, else its border left out.
int specks(const std::vector<uint8_t>& p, int w, int h, int channels,
           bool wrap) {
  auto at = [&](int x, int y, int k) {
    x = (x + w) % w;
    y = (y + h) % h;
    return p[size_t((y * w + x) * channels + k)];
  };
  int n = 0;
  const int edge = wrap ? 0 : 1;
  for (int y = edge; y < h - edge; ++y) {
    for (int x = edge; x < w - edge; ++x) {
      bool alone = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          bool same = true;
          for (int k = 0; k < channels; ++k) {
            same = same && at(x + dx, y + dy, k) == at(x, y, k);
          }
          alone = alone && !same;
        }
      }
      n += alone;
    }
  }
  return n;
}

// 93 lies 8 of 17 above 85, eight sixteenths: the thresholds 0 to 3 of
// the tile (2t + 1 under 8) take 102, the pairs at row 0 columns 0-1, row 2
// columns 2-3, row 1 columns 1-2 and row 3 columns 3 and 0.
TEST(Screen, TheTilesPatternIsTheOneWorkedOutByHand) {
  const std::vector<uint8_t> got =
      dithered(std::vector<uint8_t>(16, 93), 4, 4, 1);
  const std::vector<uint8_t> want = {102, 102, 85,  85,  85,  102, 102, 85,
                                     85,  85,  102, 102, 102, 85,  85,  102};
  EXPECT_EQ(got, want);
}

// Every shown level, and what lies within a sixteenth of a step of one,
// stays that level everywhere; every other flat grey or colour comes out
// of the two levels around it, with no speck even where the tiles meet.
TEST(Screen, AFlatColorStaysFlatOrMixesWithoutSpecks) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    const int w = 8, h = 8;
    const std::vector<uint8_t> got =
        dithered(std::vector<uint8_t>(size_t(w * h), uint8_t(v)), w, h, 1);
    const int low = v / 17 * 17;
    const int within = v - low;
    for (uint8_t g : got) {
      if (within * 16 < 17) {
        EXPECT_EQ(g, low);
      } else if (within * 16 > 15 * 17) {
        EXPECT_EQ(g, low + 17);
      } else {
        EXPECT_TRUE(g == low || g == low + 17) << int(g);
      }
    }
    EXPECT_EQ(specks(got, w, h, 1, true), 0);
  }
  // A colour whose channels lie at different places between their levels.
  std::vector<uint8_t> color;
  for (int i = 0; i < 64; ++i) color.insert(color.end(), {40, 130, 250});
  EXPECT_EQ(specks(dithered(color, 8, 8, 3), 8, 8, 3, true), 0);
}

// A smooth ramp, at most a level a pixel, across, down and on the
// diagonal: each band of 16 columns (or rows) keeps the ramp's mean within
// 1.5 levels (an eighth of a step, 2.1 levels, rounded: 1.06 at most, and
// the pairs' means), and no pixel is unlike all eight of its neighbours.
TEST(Screen, ARampKeepsItsMeanWithoutSpecks) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const int w = kind == 1 ? 64 : 256, h = kind == 1 ? 256 : 64;
    std::vector<uint8_t> ramp(size_t(w * h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int v = kind == 0 ? x : kind == 1 ? y : (x + y) / 2 + 60;
        ramp[size_t(y * w + x)] = uint8_t(std::min(v, 255));
      }
    }
    const std::vector<uint8_t> got = dithered(ramp, w, h, 1);
    for (uint8_t g : got) EXPECT_EQ(g % 17, 0);
    EXPECT_EQ(specks(got, w, h, 1, false), 0);
    for (int band = 0; band < 16; ++band) {
      double want = 0, mean = 0;
      int n = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if ((kind == 1 ? y : x) / 16 != band) continue;
          want += ramp[size_t(y * w + x)];
          mean += got[size_t(y * w + x)];
          ++n;
        }
      }
      EXPECT_NEAR(mean / n, want / n, 1.5) << "band " << band;
    }
  }
}

}  // namespace
