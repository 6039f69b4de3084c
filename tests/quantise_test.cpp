// The quantiser's parts on their own: the mapper against a search of every
// entry, the histogram's sums past the point where its recent bins fold.
#include "quantise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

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
                   const std::vector<uint32_t>& colours) {
  const int width = 4096;
  Mapper m;
  mapperinit(m, palette(pal), width, false);
  std::vector<uint8_t> rowstore(3 * width), indexstore(width);
  uint8_t* const row = rowstore.data();
  const uint8_t* const index = indexstore.data();
  const uint32_t* const all = colours.data();
  const int entries = int(pal.size() / 3);
  for (size_t at = 0; at < colours.size(); at += width) {
    const size_t n = std::min(colours.size() - at, size_t(width));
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

TEST(Mapper, EveryColourTakesTheNearestEntryAndTheLowestOnATie) {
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
TEST(Mapper, DitheringAPaletteColourGivesItsIndex) {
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
// most 32 levels of a pixel's error go on, so a grey of 60 never gathers
// more than 92 (nearer black) and stays black, one of 200 stays white;
// a grey of 128 alternates, as Floyd and Steinberg spread it.
TEST(Mapper, DitheringPassesOnAtMost32Levels) {
  const std::vector<uint8_t> pal{0, 0, 0, 255, 255, 255};
  struct Case {
    uint8_t grey;
    int whites;  // of the 16 x 8 pixels; -1: some of each
  } cases[] = {{60, 0}, {200, 128}, {128, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.grey));
    Mapper m;
    mapperinit(m, palette(pal), 16, true);
    const std::vector<uint8_t> row(3 * 16, c.grey);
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
TEST(Histogram, AsManyShownColoursAsEntriesGetAnEntryEach) {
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
