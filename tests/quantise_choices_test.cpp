// The quantiser's choices worked out by hand on pictures of a few bins:
// a tie between two cuts, between two axes and between two boxes; a
// picture of few shown colours among many exact ones; the order of two
// colours of equal luminance; the mapper's tie at the edge of a cube's
// candidates; and, on a picture of thousands of bins, the end the rounds
// reach: each chosen colour the shown level nearest the mean of the bins
// nearest it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quantise.h"

namespace {

using Rgb = std::vector<uint8_t>;

// All 512 colours of one bin of 8 x 8 x 8 (the histogram's 5 bits a
// channel): 512 distinct colours, their mean the bin's corner plus 3.5.
void addbin(Rgb& rgb, int r, int g, int b) {
  for (int i = 0; i < 512; ++i) {
    rgb.push_back(uint8_t(8 * r + (i >> 6)));
    rgb.push_back(uint8_t(8 * g + (i >> 3 & 7)));
    rgb.push_back(uint8_t(8 * b + (i & 7)));
  }
}

Rgb chosen(const Rgb& rgb, int n, int* used = nullptr) {
  Histogram h;
  histograminit(h);
  histogramadd(h, rgb.data(), rgb.size() / 3);
  const Palette p = choosepalette(h, n);
  if (used != nullptr) *used = p.used;
  return p.rgb;
}

// Three bins of equal weight along red, their means 3.5, 35.5 and 67.5
// (green and blue 3.5): cutting after the first or after the second
// leaves the same error, and the first is taken: 3.5 alone, and 35.5 with
// 67.5, mean 51.5, whose nearest level is 51. Green and blue show 0.
TEST(Quantiser, OfTwoEqualCutsTheFirstIsTaken) {
  Rgb rgb;
  for (int r : {0, 4, 8}) addbin(rgb, r, 0, 0);
  EXPECT_EQ(chosen(rgb, 2), (Rgb{0, 0, 0, 51, 0, 0}));
}

// Bins at (0, 0), (32, 0) and (0, 32) of green and blue (means 3.5 or
// 35.5, red 3.5): by green, the best cut leaves (32, 0) alone; by blue,
// (0, 32); both errors are the same, and the first axis's cut is taken.
// (0, 0) and (0, 32) have means 19.5 of blue, level 17; (32, 0) green
// 35.5, level 34.
TEST(Quantiser, OfTwoEqualAxesTheFirstIsTaken) {
  Rgb rgb;
  addbin(rgb, 0, 0, 0);
  addbin(rgb, 0, 4, 0);
  addbin(rgb, 0, 0, 4);
  EXPECT_EQ(chosen(rgb, 2), (Rgb{0, 0, 17, 0, 34, 0}));
}

// Red means 3.5, 19.5, 67.5 and 83.5 cut first in the middle; the two
// boxes then gain the same from a cut, and the first is cut: 0, 17, and
// 67.5 with 83.5, mean 75.5, level 68.
TEST(Quantiser, OfTwoEqualBoxesTheFirstIsCut) {
  Rgb rgb;
  for (int r : {0, 2, 8, 10}) addbin(rgb, r, 0, 0);
  EXPECT_EQ(chosen(rgb, 3), (Rgb{0, 0, 0, 17, 0, 0, 68, 0, 0}));
}

// Pictures of more colours than entries whose pixels show as few enough
// colours get those, each shown level the nearest to its samples.
TEST(Quantiser, FewShownColoursAreTakenAsShown) {
  // The bin of red 8 to 15: samples up to 8 show as 0, from 9 as 17 (9 is
  // 8 from 17 and 9 from 0): two shown colours, two entries.
  Rgb twolevels;
  addbin(twolevels, 1, 0, 0);
  int used = 0;
  EXPECT_EQ(chosen(twolevels, 2, &used), (Rgb{0, 0, 0, 17, 0, 0}));
  EXPECT_EQ(used, 2);
  // Red 9 with green and blue 0 to 8: 81 colours, all shown as (17, 0, 0).
  Rgb nine;
  for (int g = 0; g <= 8; ++g) {
    for (int b = 0; b <= 8; ++b)
      nine.insert(nine.end(), {9, uint8_t(g), uint8_t(b)});
  }
  EXPECT_EQ(chosen(nine, 2, &used), (Rgb{17, 0, 0, 0, 0, 0}));
  EXPECT_EQ(used, 1);
}

// One bin of samples 8 to 15 in each channel shows as 8 colours (up to 8
// as 0, from 9 as 17), more than 4 entries: the boxes choose, and a box of
// one bin has no cut that gains anything, so the one colour is its mean,
// 11.5, shown as 17; the other entries are black and unused.
TEST(Quantiser, ASplitThatGainsNothingIsNotMade) {
  Rgb rgb;
  addbin(rgb, 1, 1, 1);
  int used = 0;
  Rgb want(12, 0);
  want[0] = want[1] = want[2] = 17;
  EXPECT_EQ(chosen(rgb, 4, &used), want);
  EXPECT_EQ(used, 1);
}

// (0, 77, 0) and (150, 0, 0) have the same luminance, 77 x 150 = 150 x 77:
// the lower colour, read as red, green, blue, comes first.
TEST(Quantiser, ColoursOfEqualLuminanceComeInTheirOwnOrder) {
  const Rgb rgb = {150, 0, 0, 0, 77, 0, 150, 0, 0};
  EXPECT_EQ(chosen(rgb, 2), (Rgb{0, 77, 0, 150, 0, 0}));
}

// Entry 0 at (14, 14, 14) is 147 from the cube of 0 to 7 at its nearest,
// (7, 7, 7); entry 1 at the origin is 147 from that corner too, its
// farthest: at (7, 7, 7) they tie, and the lowest index takes it.
TEST(Mapper, ATieAtTheBoundOfACubesCandidatesGoesToTheLowestIndex) {
  Palette p;
  p.rgb = {14, 14, 14, 0, 0, 0};
  p.used = 2;
  Mapper m;
  mapperinit(m, p, 2, false);
  const uint8_t rgb[6] = {7, 7, 7, 0, 0, 0};
  uint8_t index[2] = {9, 9};
  maprow(m, rgb, index);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[1], 1);
}

int snapped(double v) {
  return int(std::min(15.0, std::max(0.0, std::round(v / 17)))) * 17;
}

// A picture of gradients, grain and a white patch, over thousands of bins,
// at 3 to 58 entries: the rounds end where no bin changes colour, so that each
// chosen colour is the nearest shown level to the mean of the bins whose
// nearest colour it is; all are used and differ. The bins' means are
// worked out here from the pixels.
TEST(Quantiser, TheRoundsEndWhereEachColourIsItsBinsMean) {
  Rgb rgb;
  uint32_t seed = 7;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 128; ++x) {
      seed = seed * 1103515245 + 12345;
      const int grain = int(seed >> 28) - 8;
      int v[3] = {12 + x * 7 / 4 + grain, 12 + y * 2 - grain,
                  12 + (x + y) % 200 + grain};
      if (x > 110 && y > 80) {
        for (int k = 0; k < 3; ++k) v[k] = 248 + int(seed >> (3 * k + 8) & 7);
      }
      for (int k = 0; k < 3; ++k) rgb.push_back(uint8_t(v[k]));
    }
  }
  std::map<int, std::vector<double>> bins;  // key: count and sums
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const int key = rgb[i] >> 3 << 10 | rgb[i + 1] >> 3 << 5 | rgb[i + 2] >> 3;
    std::vector<double>& b = bins[key];
    b.resize(4);
    b[0] += 1;
    for (int k = 0; k < 3; ++k) b[size_t(k) + 1] += rgb[i + size_t(k)];
  }
  ASSERT_GT(bins.size(), size_t{1000});
  for (const int n : {3, 6, 16, 40, 58}) {
    SCOPED_TRACE(std::to_string(n) + " entries");
    int used = 0;
    const Rgb p = chosen(rgb, n, &used);
    ASSERT_EQ(used, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < i; ++j) {
        EXPECT_FALSE(std::equal(&p[3 * size_t(i)], &p[3 * size_t(i) + 3],
                                &p[3 * size_t(j)]))
            << "entries " << j << " and " << i;
      }
    }
    // Each bin to its nearest colour; a bin as near two colours may go to
    // either, and some way of sending the few such bins must hold.
    using Sums = std::vector<std::vector<double>>;
    Sums sums(n, std::vector<double>(4));
    std::vector<std::pair<const std::vector<double>*, std::vector<int>>> tied;
    for (const auto& [key, b] : bins) {
      std::vector<int> nearest;
      double least = -1;
      for (int c = 0; c < n; ++c) {
        double d = 0;
        for (size_t k = 0; k < 3; ++k) {
          const double e = b[k + 1] / b[0] - p[3 * size_t(c) + k];
          d += e * e;
        }
        if (least < 0 || d < least) nearest.clear();
        if (least < 0 || d <= least) {
          least = d;
          nearest.push_back(c);
        }
      }
      if (nearest.size() > 1) {
        tied.emplace_back(&b, nearest);
        continue;
      }
      for (size_t k = 0; k < 4; ++k) sums[size_t(nearest[0])][k] += b[k];
    }
    ASSERT_LE(tied.size(), size_t{12});
    auto fixed = [&](const Sums& s) {
      for (int c = 0; c < n; ++c) {
        if (s[size_t(c)][0] <= 0) return false;
        for (size_t k = 0; k < 3; ++k) {
          if (p[3 * size_t(c) + k] !=
              snapped(s[size_t(c)][k + 1] / s[size_t(c)][0])) {
            return false;
          }
        }
      }
      return true;
    };
    bool held = false;
    for (size_t way = 0; way < (size_t{1} << tied.size()) && !held; ++way) {
      Sums s = sums;
      for (size_t t = 0; t < tied.size(); ++t) {
        const std::vector<int>& to = tied[t].second;
        const int c = to[(way >> t & 1) % to.size()];
        for (size_t k = 0; k < 4; ++k) s[size_t(c)][k] += (*tied[t].first)[k];
      }
      held = fixed(s);
    }
    EXPECT_TRUE(held);
    // The white patch is shown white.
    bool white = false;
    for (int c = 0; c < n; ++c) {
      white =
          white || (p[3 * size_t(c)] == 255 && p[3 * size_t(c) + 1] == 255 &&
                    p[3 * size_t(c) + 2] == 255);
    }
    EXPECT_TRUE(white || n < 6);
  }
}

}  // namespace
