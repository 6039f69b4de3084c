// pixraw's samples worked out by hand from the formats' documents: grey
// with alpha laid over black, the 5-5-5 words of a 16-bit BMP, and the
// JPEGs that libjpeg reads only with a warning or without their end
// marker; and a raw file that cannot be written or put in place, which
// fails the run and keeps the earlier one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include "forge.h"
#include "harness.h"
#include "jpegforge.h"

namespace {

const std::string pixraw = PIXROM_PIXRAW;
const std::string faultshim = PIXROM_FAULTSHIM;

// An 8-bit PNG of colour type `type` (as PNG numbers them), rows of
// filter 0.
std::string pngof(uint32_t columns, uint32_t rows, char type,
                  const std::string& samples) {
  return png(ihdr(columns, rows, 8, type),
             scanlines(samples, samples.size() / rows), "", 9);
}

// A bottom-up BMP of one row: a BITMAPINFOHEADER of `dib` bytes (the rest
// past 40 zero), `bits` a pixel, `compression` (0 BI_RGB, 3 BI_BITFIELDS),
// then `extra` (the three masks of BI_BITFIELDS, or the palette of
// `colours` entries) and the row, padded to four bytes.
std::string bmpof(int32_t columns, uint16_t bits, uint32_t compression,
                  const std::string& extra, std::string row,
                  uint32_t colors = 0, uint32_t dib = 40) {
  while (row.size() % 4 != 0) row += '\0';
  const std::string info = le32(dib) + le32(uint32_t(columns)) + le32(1) +
                           le16(1) + le16(bits) + le32(compression) +
                           le32(uint32_t(row.size())) + le32(0) + le32(0) +
                           le32(colors) + le32(0) + std::string(dib - 40, '\0');
  const uint32_t data = uint32_t(14 + dib + extra.size());
  return "BM" + le32(uint32_t(data + row.size())) + le32(0) + le32(data) +
         info + extra + row;
}

std::string words16(const std::vector<uint16_t>& words) {
  std::string row;
  for (uint16_t w : words) row += le16(w);
  return row;
}

// A GIF89a of one frame: a screen of `columns` x
// `rows` with a global table of two colours, black and white, and a frame
// of two pixels at `top`, coded in LZW by hand with a minimum code size of
// 2 and 3-bit codes: clear (4), the two indices, end (5).
std::string gifof(uint16_t columns, uint16_t rows, uint16_t top,
                  uint8_t second) {
  const uint8_t codes[2] = {uint8_t(4 | (second & 3) << 6),
                            uint8_t((second >> 2 & 1) | 5 << 1)};
  return std::string("GIF89a") + le16(columns) + le16(rows) +
         std::string("\x80\0\0", 3) + std::string("\0\0\0\xff\xff\xff", 6) +
         "\x2c" + le16(0) + le16(top) + le16(2) + le16(1) +
         std::string(1, '\0') + "\x02\x02" +
         std::string(reinterpret_cast<const char*>(codes), 2) +
         std::string(1, '\0') + "\x3b";
}

class PixrawSamples : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // The names of the commit's own files left in the folder.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> left;
    for (const std::string& n : listdir(dir)) {
      if (n.rfind(".pixrom-", 0) == 0) left.push_back(n);
    }
    return left;
  }
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), pixraw);
    Outcome o = launch({pixraw, args, dir});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.signal, 0);
    return o;
  }
  // A picture that must be refused: status 1, the earlier raw file kept,
  // nothing left behind.
  void expectrefused(const std::string& name, const std::string& bytes) {
    writefile(path(name), bytes);
    writefile(path("img.raw"), "anterior");
    Outcome o = run({"-o", "img", name});
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_TRUE(readfile(path("img.raw")) == "anterior")
        << "the earlier raw file changed";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  std::string dir;
};

// Alpha over black: v * a / 255, rounded to the nearest level. Worked out
// by hand: 200 at 128 is 100.39, 100 at 51 is 20, 255 at 1 is 1, 77 at 254
// is 76.70.
TEST_F(PixrawSamples, GrayWithAlphaIsLaidOverBlack) {
  const std::string pairs(
      "\xc8\x80"
      "\x64\x33"
      "\xff\x01"
      "\x4d\xfe"
      "\xff\x00"
      "\xff\xff",
      12);
  const std::string gray("\x64\x14\x01\x4d\x00\xff", 6);
  writefile(path("ga.png"), pngof(6, 1, 4, pairs));
  EXPECT_EQ(run({"-o", "gris", "ga.png"}).status, 0);
  EXPECT_EQ(readfile(path("gris.raw")), gray);
  EXPECT_EQ(run({"-c", "-o", "color", "ga.png"}).status, 0);
  std::string rgb;
  for (char g : gray) rgb += std::string(3, g);
  EXPECT_EQ(readfile(path("color.raw")), rgb);
}

// BI_RGB at 16 bits is 5 bits each of red, green and blue from the top,
// the top bit unused (BITMAPINFOHEADER); 5 bits widen to 8 as v * 255 / 31
// rounded: 16 gives 132, 1 gives 8, 30 gives 247.
TEST_F(PixrawSamples, SixteenBitBmpWordsAreFiveBitsEach) {
  const std::vector<uint16_t> words = {0x7c00, 0x03e0, 0x001f, 0x7fff,
                                       0x8000, 0x4210, 0x0421, 0x7bde};
  const std::string rgb(
      "\xff\x00\x00"
      "\x00\xff\x00"
      "\x00\x00\xff"
      "\xff\xff\xff"
      "\x00\x00\x00"
      "\x84\x84\x84"
      "\x08\x08\x08"
      "\xf7\xf7\xf7",
      24);
  writefile(path("w.bmp"),
            bmpof(int32_t(words.size()), 16, 0, "", words16(words)));
  EXPECT_EQ(run({"-c", "-o", "w", "w.bmp"}).status, 0);
  EXPECT_EQ(readfile(path("w.raw")), rgb);
}

// A JPEG is whole only up to its end marker: one without it is refused, and
// so is one that libjpeg reads only with a warning (bytes between two
// marker segments, "extraneous bytes before marker").
TEST_F(PixrawSamples, JpegsReadOnlyWithAWarningOrWithoutTheirEndAreRefused) {
  std::string samples;
  for (int i = 0; i < 64 * 64; ++i) samples += char((i % 64) * 4);
  const std::string good = jpegof(samples, 64, 64);
  ASSERT_EQ(good.substr(good.size() - 2), "\xff\xd9");
  writefile(path("bien.jpg"), good);
  EXPECT_EQ(run({"bien.jpg"}).status, 0);
  {
    SCOPED_TRACE("no end marker");
    expectrefused("sinfin.jpg", good.substr(0, good.size() - 2));
  }
  {
    // The scan is whole; only the marker after it says the file is not.
    SCOPED_TRACE("a start marker where the end marker stands");
    expectrefused("otra.jpg", good.substr(0, good.size() - 2) + "\xff\xd8");
  }
  {
    SCOPED_TRACE("extraneous bytes before the scan");
    const size_t scan = good.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    std::string extra = good;
    extra.insert(scan, "abc");
    expectrefused("sobra.jpg", extra);
  }
}

// The raw file cut short by the file size limit, or not renamed into its
// place: the run fails and the earlier raw file stays.
TEST_F(PixrawSamples, ARawFileNotWrittenOrNotPlacedFailsTheRun) {
  std::string samples;
  for (int i = 0; i < 256 * 256; ++i) samples += char(i % 251);
  writefile(path("g.png"), pngof(256, 256, 0, samples));
  {
    SCOPED_TRACE("file size limit");
    writefile(path("img.raw"), "anterior");
    Launch l{pixraw, {pixraw, "-o", "img", "g.png"}, dir};
    l.fsizelimit = 1000;
    Outcome o = launch(l);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("img.raw"), std::string::npos) << o.out;
    EXPECT_TRUE(readfile(path("img.raw")) == "anterior")
        << "the earlier raw file changed";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("rename");
    Env env;
    env.shim(faultshim, "rename:img.raw");
    writefile(path("img.raw"), "anterior");
    Outcome o = launch({pixraw, {pixraw, "-o", "img", "g.png"}, dir});
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find("img.raw"), std::string::npos) << o.out;
    EXPECT_TRUE(readfile(path("img.raw")) == "anterior")
        << "the earlier raw file changed";
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// A sample exactly at the threshold is white, dithered or not. Worked out
// by hand for four samples of 128 under Floyd and Steinberg's weights: 128
// is white (error -127), 128 - 127 * 7 / 16 = 72.4 black, 128 + 72.4 * 7 /
// 16 = 159.7 white, 128 - 95.3 * 7 / 16 = 86.3 black.
TEST_F(PixrawSamples, ASampleAtTheThresholdIsWhite) {
  writefile(path("gris.pgm"), "P5\n4 1\n255\n" + std::string(4, '\x80'));
  EXPECT_EQ(run({"-d", "-o", "d", "gris.pgm"}).status, 0);
  EXPECT_EQ(readfile(path("d.raw")), std::string("\xff\x00\xff\x00", 4));
  writefile(path("umbral.pgm"), "P5\n3 1\n255\n\xc7\xc8\xc9");
  EXPECT_EQ(run({"--umbral", "200", "-o", "u", "umbral.pgm"}).status, 0);
  EXPECT_EQ(readfile(path("u.raw")), std::string("\x00\xff\xff", 3));
}

// BI_BITFIELDS gives the masks: 5-6-5 here, where 32 of 63 widens to 130
// (129.5 rounded). Masks with a gap, a palette index past the palette and
// a header longer than the largest one (BITMAPV5HEADER, 124 bytes) are
// refused.
TEST_F(PixrawSamples, BmpMasksAndPalettesAreReadAsGivenOrRefused) {
  const std::string masks565 = le32(0xf800) + le32(0x07e0) + le32(0x001f);
  writefile(path("m.bmp"),
            bmpof(3, 16, 3, masks565, words16({0x07e0, 0x8410, 0xf81f})));
  EXPECT_EQ(run({"-c", "-o", "m", "m.bmp"}).status, 0);
  EXPECT_EQ(readfile(path("m.raw")), std::string("\x00\xff\x00"
                                                 "\x84\x82\x84"
                                                 "\xff\x00\xff",
                                                 9));
  const std::string twocolors("\0\0\0\0\xff\xff\xff\0", 8);
  writefile(path("p.bmp"), bmpof(2, 8, 0, twocolors, "\x01\x00", 2));
  EXPECT_EQ(run({"-o", "p", "p.bmp"}).status, 0);
  EXPECT_EQ(readfile(path("p.raw")), std::string("\xff\x00", 2));
  {
    SCOPED_TRACE("a red mask with a gap");
    expectrefused("hueco.bmp",
                  bmpof(1, 16, 3, le32(0x7c01) + le32(0x03e0) + le32(0x001f),
                        words16({0x7c00})));
  }
  {
    SCOPED_TRACE("an index past the palette");
    expectrefused("indice.bmp", bmpof(2, 8, 0, twocolors, "\x01\x05", 2));
  }
  {
    SCOPED_TRACE("a header of 200 bytes");
    expectrefused("cabecera.bmp",
                  bmpof(1, 16, 0, "", words16({0x7c00}), 0, 200));
  }
}

// Files that the libraries open but that are not pictures pixraw gives
// exactly: a CMYK JPEG, a PNG without its IEND chunk, a GIF pixel whose
// index is past the colour table and a GIF frame that passes the bottom of
// its screen. The same GIF, whole, gives black and white.
TEST_F(PixrawSamples, FilesPastWhatTheFormatAllowsAreRefused) {
  writefile(path("bien.gif"), gifof(2, 1, 0, 1));
  EXPECT_EQ(run({"-o", "g", "bien.gif"}).status, 0);
  EXPECT_EQ(readfile(path("g.raw")), std::string("\x00\xff", 2));
  {
    SCOPED_TRACE("CMYK");
    const std::string cmyk =
        jpegof(std::string(16 * 16 * 4, '\x40'), 16, 16, 4);
    writefile(path("cmyk.jpg"), cmyk);
    writefile(path("img.raw"), "anterior");
    Outcome o = run({"-o", "img", "cmyk.jpg"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("CMYK"), std::string::npos) << o.out;
    EXPECT_TRUE(readfile(path("img.raw")) == "anterior");
  }
  {
    SCOPED_TRACE("PNG without IEND");
    const std::string png = pngof(2, 1, 0, std::string("\x10\x20", 2));
    expectrefused("sinfin.png", png.substr(0, png.size() - 12));
  }
  {
    SCOPED_TRACE("GIF index past the table");
    expectrefused("indice.gif", gifof(2, 1, 0, 3));
  }
  {
    SCOPED_TRACE("GIF frame past the screen");
    expectrefused("fuera.gif", gifof(2, 1, 1, 1));
  }
}

// A tall picture: the suggested size is held within the 480 rows of a VGA
// screen (200 x 4000 at 8 bits: 25 x 480, within a pixel of its aspect,
// 12000 words in 24 of the iCEBreaker's 30 blocks of 512), and one row past the
// cap of 16384 is refused however narrow the picture is.
TEST_F(PixrawSamples, TallPicturesAreHeldWithinTheScreenAndTheCap) {
  writefile(path("alta.pgm"),
            "P5\n200 4000\n255\n" + std::string(200 * 4000, 'x'));
  Outcome o = run({"--formato=clave", "alta.pgm"});
  EXPECT_NE(o.out.find("tamano_sugerido=25x480\n"), std::string::npos) << o.out;
  writefile(path("tira.pgm"), "P5\n1 16385\n255\n" + std::string(16385, 'x'));
  o = run({"tira.pgm"});
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_FALSE(std::filesystem::exists(path("tira.raw")));
}

// A PNM number must end in a blank: "1a" is no row count, and no sample of
// a plain (P2) raster.
TEST_F(PixrawSamples, APnmNumberRunIntoALetterIsRefused) {
  expectrefused("letra.pgm", "P5\n2 1a\n255\nab");
  expectrefused("muestra.pgm", "P2\n2 1\n255\n1a 2\n");
}

}  // namespace
