// The quantiser's parts on their own: the mapper against a search of every
// entry, the histogram's sums past the point where its recent bins fold.
#include "quantise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "colordiff.h"

namespace {

// The nearest entry by looking at every one: the least squared distance,
// the lowest index on a tie. Plain pointers and one comparison a colour
// (a gtest assertion only for a colour that differs), so that it runs in
// a fraction of a second in the sanitizers' unoptimised build too.
int searchall(const uint8_t* pal, int n, int r, int g, int b) {
  int best = 0, least = INT_MAX;
  for (int i = 0; i < n; ++i, pal += 3) {
    const int dr = r - pal[0], dg = g - pal[1], db = b - pal[2];
    const int d = dr * dr + dg * dg + db * db;
    if (d < least) {
      least = d;
      best = i;
    }
  }
  return best;
}

int searchall(const std::vector<uint8_t>& pal, int r, int g, int b) {
  return searchall(pal.data(), int(pal.size() / 3), r, g, b);
}

Palette palette(const std::vector<uint8_t>& rgb) {
  Palette p;
  p.rgb = rgb;
  p.used = int(rgb.size() / 3);
  return p;
}

// Maps `colours` (packed 0xRRGGBB) a row of 4096 at a time and checks each
// index against the search of every entry.
void expectnearest(const std::vector<uint8_t>& pal,
                   const std::vector<uint32_t>& colors) {
  const int width = 4096;
  Mapper m;
  mapperinit(m, palette(pal), width, false);
  std::vector<uint8_t> rowstore(3 * width), indexstore(width);
  uint8_t* const row = rowstore.data();
  const uint8_t* const index = indexstore.data();
  const uint32_t* const all = colors.data();
  const int entries = int(pal.size() / 3);
  for (size_t at = 0; at < colors.size(); at += width) {
    const size_t n = std::min(colors.size() - at, size_t(width));
    for (size_t i = 0; i < size_t(width); ++i) {
      const uint32_t c = all[at + (i < n ? i : n - 1)];
      row[3 * i] = uint8_t(c >> 16);
      row[3 * i + 1] = uint8_t(c >> 8);
      row[3 * i + 2] = uint8_t(c);
    }
    maprow(m, row, indexstore.data());
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = all[at + i];
      const int want = searchall(pal.data(), entries, int(c >> 16),
                                 int(c >> 8 & 255), int(c & 255));
      if (index[i] != want) {
        ADD_FAILURE() << std::hex << "colour " << c << ": index " << std::dec
                      << int(index[i]) << ", nearest " << want;
        return;
      }
    }
  }
}

std::vector<uint8_t> randompalette(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> pal;
  for (int i = 0; i < 3 * n; ++i) pal.push_back(uint8_t(random()));
  return pal;
}

TEST(Mapper, EveryColorTakesTheNearestEntryAndTheLowestOnATie) {
  std::vector<uint32_t> every;
  for (uint32_t c = 0; c < (1u << 24); c += 5) every.push_back(c);
  every.push_back(0xffffff);
  struct Case {
    const char* name;
    std::vector<uint8_t> pal;
  } cases[] = {
      {"two", randompalette(2, 1)},
      {"three", randompalette(3, 2)},
      {"sixteen", randompalette(16, 3)},
      // Entries twice over, and pairs an even distance apart on each
      // channel, so that whole planes of colours are ties.
      {"ties", {0,   0,   0,   0,   0,   0,   100, 100, 100, 102, 100,
                100, 100, 102, 100, 17,  34,  51,  17,  34,  51,  255,
                255, 255, 253, 255, 255, 128, 0,   128, 128, 2,   128}},
      // The levels a 4-bit screen shows, as the quantiser chooses them.
      {"shown", {0,   0,   0,   17,  17,  17,  34,  51,  68,  85,  102, 119,
                 136, 153, 170, 187, 204, 221, 238, 255, 255, 255, 0,   0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectnearest(c.pal, every);
  }
  // 255 entries, whose candidates are many and whose indices pass 127, on
  // every colour of the mapper's cubes (8 levels a side) at the eight
  // corners of the colour space and of 512 more taken at random: whole
  // cubes, since each cube is worked out on its own, and not all 32768,
  // whose candidates for 255 entries take seconds in the sanitizers'
  // unoptimised build (every cube is seen above, by the smaller palettes).
  std::vector<uint32_t> cubes;
  for (uint32_t corner = 0; corner < 8; ++corner) {
    cubes.push_back((corner & 4 ? 31u << 10 : 0) | (corner & 2 ? 31u << 5 : 0) |
                    (corner & 1 ? 31u : 0));
  }
  std::mt19937 random(9);
  for (int i = 0; i < 512; ++i) cubes.push_back(random() & 0x7fff);
  std::vector<uint32_t> some;
  for (uint32_t cube : cubes) {
    const uint32_t r = (cube >> 10) * 8, g = (cube >> 5 & 31) * 8,
                   b = (cube & 31) * 8;
    for (uint32_t i = 0; i < 512; ++i) {
      some.push_back((r + (i >> 6)) << 16 | (g + (i >> 3 & 7)) << 8 |
                     (b + (i & 7)));
    }
  }
  expectnearest(randompalette(255, 4), some);
}

// Dithering maps each wanted colour to its nearest entry too: a picture
// of the palette's own colours comes back as their indices.
TEST(Mapper, DitheringAPaletteColorGivesItsIndex) {
  const std::vector<uint8_t> pal = randompalette(16, 5);
  Mapper m;
  mapperinit(m, palette(pal), 16, true);
  std::vector<uint8_t> index(16);
  for (int row = 0; row < 3; ++row) {
    maprow(m, pal.data(), index.data());
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(int(index[size_t(i)]),
                searchall(pal, pal[3 * size_t(i)], pal[3 * size_t(i) + 1],
                          pal[3 * size_t(i) + 2]));
    }
  }
}

// Dithering over black and white, worked out by hand from its rule: at
// most 24 levels of a pixel's error go on, half to the next pixel and a
// quarter to each of two below, so a grey of 60 never gathers more than
// 60 + 12 + 6 + 6 = 84 (nearer black) and stays black, one of 200 never
// falls below 200 - 24 = 176 and stays white; a grey of 128 mixes both.
// Right at the bound: 100 gathers at most 124 and 155 keeps at least 131
// (32 levels would take them to 132 and 123, past the middle).
TEST(Mapper, DitheringPassesOnAtMost24Levels) {
  const std::vector<uint8_t> pal{0, 0, 0, 255, 255, 255};
  struct Case {
    uint8_t gray;
    int whites;  // of the 16 x 8 pixels; -1: some of each
  } cases[] = {{60, 0}, {200, 128}, {128, -1}, {100, 0}, {155, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.gray));
    Mapper m;
    mapperinit(m, palette(pal), 16, true);
    const std::vector<uint8_t> row(3 * 16, c.gray);
    std::vector<uint8_t> index(16);
    int whites = 0;
    for (int y = 0; y < 8; ++y) {
      maprow(m, row.data(), index.data());
      for (uint8_t i : index) whites += i;
    }
    if (c.whites >= 0) {
      EXPECT_EQ(whites, c.whites);
    } else {
      EXPECT_GT(whites, 32);
      EXPECT_LT(whites, 96);
    }
  }
}

// Over the 16 shown greys: a flat grey within two levels of one is that
// grey everywhere (the two levels a pixel keeps of its error, so the grain
// of a flat area makes no specks); a ramp takes, at each pixel, one of the
// two greys around it, and keeps each band's mean within the two levels a
// pixel may keep; the same rows through a new mapper give the same indices.
TEST(Mapper, DitheringOverShownGraysKeepsFlatsAndTheRampsMean) {
  std::vector<uint8_t> pal;
  for (int i = 0; i < 16; ++i) pal.insert(pal.end(), 3, uint8_t(17 * i));
  const int w = 256, h = 64;
  for (int gray : {83, 85, 86, 87, 168, 172}) {
    SCOPED_TRACE(gray);
    Mapper m;
    mapperinit(m, palette(pal), w, true);
    const std::vector<uint8_t> row(3 * size_t(w), uint8_t(gray));
    std::vector<uint8_t> index(static_cast<size_t>(w));
    for (int y = 0; y < 8; ++y) {
      maprow(m, row.data(), index.data());
      for (uint8_t i : index) ASSERT_EQ(int(i), (gray + 8) / 17);
    }
  }
  std::vector<uint8_t> ramp(3 * size_t(w));
  for (int x = 0; x < w; ++x)
    ramp[3 * size_t(x)] = ramp[3 * size_t(x) + 1] = ramp[3 * size_t(x) + 2] =
        uint8_t(x);
  std::vector<uint8_t> got(size_t(w * h)), again(got.size());
  Mapper m, n;
  mapperinit(m, palette(pal), w, true);
  mapperinit(n, palette(pal), w, true);
  for (int y = 0; y < h; ++y) {
    maprow(m, ramp.data(), &got[size_t(y * w)]);
    maprow(n, ramp.data(), &again[size_t(y * w)]);
  }
  EXPECT_TRUE(got == again);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int level = got[size_t(y * w + x)];
      EXPECT_TRUE(level == x / 17 || level == (x + 16) / 17)
          << x << ", " << y << ": " << level;
    }
  }
  for (int band = 0; band < 16; ++band) {
    double mean = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = band * 16; x < band * 16 + 16; ++x) {
        mean += 17 * got[size_t(y * w + x)];
      }
    }
    EXPECT_NEAR(mean / (16 * h), band * 16 + 7.5, 2.5) << "band " << band;
  }
}

// The whole rule written out plainly, on a picture of noise over a random
// palette: the error in sixteenths of a level, two levels of it kept, at
// most 24 passed on, half ahead and a quarter to each of the two below
// (the one behind, then the one under taking the rest), every other row
// right to left, each wanted colour to its nearest entry by a search of
// them all.
TEST(Mapper, DitheringIsSierraLiteSerpentine) {
  const std::vector<uint8_t> pal = randompalette(16, 11);
  const int w = 37, h = 11;
  std::mt19937 random(3);
  std::vector<uint8_t> picture(size_t(3 * w * h));
  for (uint8_t& v : picture) v = uint8_t(random());
  std::vector<int> error(size_t(3 * (w + 2) * (h + 1)), 0);
  auto err = [&](int x, int y, int k) -> int& {
    return error[size_t(3 * ((w + 2) * y + x + 1) + k)];
  };
  Mapper m;
  mapperinit(m, palette(pal), w, true);
  std::vector<uint8_t> index(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    maprow(m, &picture[size_t(3 * w * y)], index.data());
    const int dir = y % 2 == 0 ? 1 : -1;
    for (int n = 0; n < w; ++n) {
      const int x = dir > 0 ? n : w - 1 - n;
      int v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] =
            std::clamp(16 * picture[size_t(3 * (w * y + x) + k)] + err(x, y, k),
                       0, 16 * 255);
      }
      const int want =
          searchall(pal, (v[0] + 8) / 16, (v[1] + 8) / 16, (v[2] + 8) / 16);
      ASSERT_EQ(int(index[size_t(x)]), want) << x << ", " << y;
      for (int k = 0; k < 3; ++k) {
        int e = v[k] - 16 * pal[size_t(3 * want + k)];
        e = e > 32 ? e - 32 : e < -32 ? e + 32 : 0;
        e = std::clamp(e, -384, 384);
        err(x + dir, y, k) += e / 2;
        err(x - dir, y + 1, k) += e / 4;
        err(x, y + 1, k) += e - e / 2 - e / 4;
      }
    }
  }
}

// Every other row runs right to left: after a row of exact colours, which
// leaves no error, a row comes out as the mirror of what a new mapper
// makes of the mirrored row, whose first row runs left to right.
TEST(Mapper, DitheringRunsEveryOtherRowRightToLeft) {
  const std::vector<uint8_t> pal{0, 0, 0, 255, 255, 255, 119, 119, 119};
  const int w = 23;
  std::vector<uint8_t> row(3 * size_t(w)), mirrored(row.size());
  for (int x = 0; x < w; ++x) {
    for (int k = 0; k < 3; ++k) {
      row[size_t(3 * x + k)] = uint8_t(x * 97 % 256);
      mirrored[size_t(3 * (w - 1 - x) + k)] = uint8_t(x * 97 % 256);
    }
  }
  const std::vector<uint8_t> black(row.size(), 0);
  std::vector<uint8_t> a(static_cast<size_t>(w)), b(a.size());
  Mapper m, n;
  mapperinit(m, palette(pal), w, true);
  mapperinit(n, palette(pal), w, true);
  maprow(m, black.data(), a.data());
  for (uint8_t i : a) ASSERT_EQ(i, 0);
  maprow(m, row.data(), a.data());
  maprow(n, mirrored.data(), b.data());
  std::reverse(b.begin(), b.end());
  EXPECT_TRUE(a == b);
  // Not a row the same both ways, which would prove nothing.
  std::vector<uint8_t> c(a.size());
  Mapper o;
  mapperinit(o, palette(pal), w, true);
  maprow(o, row.data(), c.data());
  EXPECT_FALSE(c == a);
}

// CIEDE2000 against pairs of Sharma, Wu and Dalal's table of test data
// (2005), and sRGB's white, black and pure red in CIELAB as published
// (within 0.05: the sRGB matrix's four digits move them by 0.02).
TEST(ColorDiff, MatchesThePublishedPairs) {
  struct Pair {
    Lab a, b;
    double de;
  } pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
      {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(de2000(p.a, p.b), p.de, 1e-4);
    EXPECT_NEAR(de2000(p.b, p.a), p.de, 1e-4);
  }
  const double white[3] = {255, 255, 255}, black[3] = {0, 0, 0},
               red[3] = {255, 0, 0};
  EXPECT_NEAR(labof(white)[0], 100, 0.05);
  EXPECT_NEAR(labof(white)[1], 0, 0.05);
  EXPECT_NEAR(labof(white)[2], 0, 0.05);
  EXPECT_NEAR(labof(black)[0], 0, 1e-9);
  EXPECT_NEAR(labof(red)[0], 53.24, 0.05);
  EXPECT_NEAR(labof(red)[1], 80.09, 0.05);
  EXPECT_NEAR(labof(red)[2], 67.20, 0.05);
}

// Past 2^24 pixels in a bin the recent sums fold into the totals; none is
// lost or counted twice.
TEST(Histogram, SumsHoldPastTheFold) {
  Histogram h;
  histograminit(h);
  const size_t width = 1 << 16;
  std::vector<uint8_t> row;
  for (size_t i = 0; i < width; ++i) {
    const uint8_t v = i % 2 ? 255 : 250;  // one bin, two colours
    row.insert(row.end(), {v, uint8_t(v - 200), 7});
  }
  const size_t rows = 300;  // 19.7 million pixels
  for (size_t j = 0; j < rows; ++j) histogramadd(h, row.data(), width);
  uint64_t count = 0, sum[3] = {0, 0, 0};
  for (size_t i = 0; i < h.bins.size(); ++i) {
    count += h.bins[i].count + h.recent[i].count;
    for (int k = 0; k < 3; ++k) sum[k] += h.bins[i].sum[k] + h.recent[i].sum[k];
  }
  const uint64_t pixels = uint64_t(width) * rows;
  EXPECT_EQ(count, pixels);
  EXPECT_EQ(sum[0], pixels / 2 * (250 + 255));
  EXPECT_EQ(sum[1], pixels / 2 * (50 + 55));
  EXPECT_EQ(sum[2], pixels * 7);
  // Two colours: the palette is exactly them, dark to light, then black.
  const Palette p = choosepalette(h, 4);
  EXPECT_TRUE(p.exact);
  EXPECT_EQ(p.used, 2);
  EXPECT_EQ(p.rgb,
            (std::vector<uint8_t>{250, 50, 7, 255, 55, 7, 0, 0, 0, 0, 0, 0}));
}

// A picture of 600 colours whose pixels are nearest to 64 shown colours
// (each a 4/4/4 colour with grain of up to 8 levels either way, never
// nearer the next level) gets those 64 at 64 entries, none left free, and
// every pixel its own nearest shown colour; at 48 entries there are too
// many, and the boxes choose.
TEST(Histogram, AsManyShownColorsAsEntriesGetAnEntryEach) {
  std::vector<uint8_t> rgb;
  std::vector<uint32_t> want;
  std::mt19937 random(3);
  for (int c = 0; c < 64; ++c) {
    const int r = c % 4 * 4 * 17, g = c / 4 % 4 * 3 * 17 + 17,
              b = c / 16 * 5 * 17;
    want.push_back(uint32_t(r << 16 | g << 8 | b));
    for (int i = 0; i < 40; ++i) {
      for (int v : {r, g, b}) {
        const int grain = int(random() % 17) - 8;
        rgb.push_back(uint8_t(std::min(255, std::max(0, v + grain))));
      }
    }
  }
  Histogram h;
  histograminit(h);
  histogramadd(h, rgb.data(), rgb.size() / 3);
  ASSERT_TRUE(h.many);
  const Palette p = choosepalette(h, 64);
  EXPECT_EQ(p.used, 64);
  EXPECT_FALSE(p.exact);
  std::vector<uint32_t> got;
  for (size_t i = 0; i < 64; ++i) {
    got.push_back(uint32_t(p.rgb[3 * i] << 16 | p.rgb[3 * i + 1] << 8 |
                           p.rgb[3 * i + 2]));
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  Mapper m;
  mapperinit(m, p, int(rgb.size() / 3), false);
  std::vector<uint8_t> index(rgb.size() / 3);
  maprow(m, rgb.data(), index.data());
  for (size_t i = 0; i < index.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_EQ(p.rgb[3 * size_t(index[i]) + k], (rgb[3 * i + k] + 8) / 17 * 17)
          << "pixel " << i;
    }
  }
  EXPECT_LE(choosepalette(h, 48).used, 48);
}

}  // namespace
