#include "writer.h"

#include <gtest/gtest.h>

#include <string>

#include "memfile.h"
#include "names.h"
#include "oracle.h"
#include "variants.h"

namespace {

// The test binary is built with this credit, which holds characters that
// printf or a C literal would otherwise read as syntax.
const char credit[] = "credito 100% \"literal\" C:\\dir %s";

std::string prologue(VariantKey key, int32_t rows, int32_t columns,
                     int32_t width, const char* base) {
  MemFile m;
  romprologue(m.stream, variantof(key), rows, columns, width, base);
  return memtext(m);
}

std::string epilogue(VariantKey key) {
  MemFile m;
  romepilogue(m.stream, variantof(key));
  return memtext(m);
}

// Every kind of file around tables of every shape, against the harness's
// text written apart from the writer.
TEST(Writer, PrologueAndEpilogueOfEveryKindAndShape) {
  struct Shape {
    int32_t rows, columns, width;
    const char* base;
  } shapes[] = {
      {5, 12, 3, "logo"},
      {240, 320, 17, "logo"},
      {2, 2, 1, "x"},
      // The only entry of a table needs the named aggregate.
      {1, 7, 0, "x"},
      {1, 0, 0, "x"},
      {1, 1, 0, "x"},
      {1, 2, 1, "x"},
      {2, 1, 1, "x"},
      {0, 1, 0, "x"},
      // No pixels at all, although the product of the counts is one.
      {-1, -1, 0, "x"},
      // Negative counts and widths keep their sign.
      {-2, -3, INT32_MIN, "x"},
      // The base name is the user's text, copied byte for byte.
      {1, 2, 1, "a%sb-c d/e\xe9"},
  };
  for (int key = 0; key < variantcount; ++key) {
    const RomName& name = romnames[key];
    ASSERT_STREQ(romvariants[key].key, name.key);
    for (const Shape& s : shapes) {
      SCOPED_TRACE(std::string(name.key) + " " + std::to_string(s.rows) +
                   " x " + std::to_string(s.columns));
      const size_t entries =
          expectedwords("", 1, 0, name.mode == '1', s.columns, s.rows).size();
      EXPECT_EQ(prologue(VariantKey(key), s.rows, s.columns, s.width, s.base),
                expectedhead(name, s.rows, s.columns, s.width, s.base, credit,
                             entries));
    }
    EXPECT_EQ(epilogue(VariantKey(key)), expectedtail(name)) << name.key;
  }
}

TEST(Writer, PatternsTakeTheBaseNameVerbatim) {
  const std::string base = "a%sb-c d/e\xe9";
  for (int key = 0; key < variantcount; ++key) {
    const RomVariant& v = romvariants[key];
    EXPECT_EQ(patternfill(v.filepattern, base.c_str()),
              romnames[key].fileprefix + base + ".vhd");
    EXPECT_EQ(patternfill(v.entitypattern, base.c_str()),
              romnames[key].entityprefix + base);
  }
  EXPECT_EQ(patternfill("sin hueco", base.c_str()), "sin hueco");
}

// Every sample in one row entry, then an empty last one.
TEST(Writer, RowEntriesHoldAOneForEachSampleOf128OrMore) {
  MemFile m;
  std::string want = "       \"";
  rowopen(m.stream);
  for (int s = 0; s < 256; ++s) {
    rowbit(m.stream, uint8_t(s));
    want += s >= 128 ? '1' : '0';
  }
  rowclose(m.stream, false);
  rowopen(m.stream);
  rowclose(m.stream, true);
  EXPECT_EQ(memtext(m), want + "\",\n       \"\"\n");
}

TEST(Writer, PixelEntriesSpellEverySampleMostSignificantBitFirst) {
  for (int s = 0; s < 256; ++s) {
    const std::string quoted = "       \"" + expectedbits(uint8_t(s));
    for (bool last : {false, true}) {
      MemFile m;
      pxlentry(m.stream, uint8_t(s), last);
      ASSERT_EQ(memtext(m), quoted + (last ? "\"\n" : "\",\n")) << s;
    }
    char at[pxlentrylen + 1] = {};
    ASSERT_EQ(pxlentryat(at, uint8_t(s)), at + pxlentrylen);
    ASSERT_EQ(std::string(at), quoted + "\",\n") << s;
  }
}

}  // namespace
