/*
 * Pins the results of int2bin, addrbits and romgeometry to values written out by hand. The int2bin
 * cases go through bitsof, except the one that watches the bytes around its output. The
 * romgeometry cases capture standard output and expect the widths the addrbits cases give for the
 * same counts, 17 for 320 * 240 and INT32_MIN for 0.
 */
#include "bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string bitsof(int32_t value) {
  char bits[8];
  int2bin(value, bits);
  // int2bin writes no terminating null, so the length has to be given.
  return std::string(bits, 8);  // index 0, the least significant bit, first
}

// Bits above the low byte drop out: 256 reads as 0 and -128 as 128. 200 is 128 + 64 + 8, so
// indexes 3, 6 and 7 hold '1'.
TEST(Int2bin, IndexIHoldsBitIOfTheLowByte) {
  struct Case {
    int32_t value;
    const char* lsbfirst;
  } cases[] = {
      {0, "00000000"},   {255, "11111111"},  {128, "00000001"},
      {127, "11111110"}, {1, "10000000"},    {200, "00010011"},
      {5, "10100000"},   {256, "00000000"},  {511, "11111111"},
      {-1, "11111111"},  {-128, "00000001"}, {INT32_MIN, "00000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bitsof(c.value), c.lsbfirst) << "value " << c.value;
  }
}

// Every sample: its low four bits, then its high four, each nibble's bits
// least significant first as written out here by hand.
TEST(Int2bin, EverySampleIsItsTwoNibblesBits) {
  const char* const nibble[16] = {
      "0000", "1000", "0100", "1100", "0010", "1010", "0110", "1110",
      "0001", "1001", "0101", "1101", "0011", "1011", "0111", "1111",
  };
  for (int s = 0; s < 256; ++s) {
    // For 200, 200 % 16 = 8 gives "0001" and 200 / 16 = 12 gives "0011", joined as "00010011".
    EXPECT_EQ(bitsof(s), std::string(nibble[s % 16]) + nibble[s / 16])
        << "value " << s;
  }
}

TEST(Int2bin, WritesExactlyEightCharacters) {
  // The outer two x's are guards: a write before or after the eight characters, a terminator
  // included, would replace one.
  char buffer[10] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  int2bin(170, buffer + 1);
  EXPECT_EQ(std::string(buffer, 10), "x01010101x");
}

// Neighbouring counts pin where the width steps up: 64 addresses take 6 bits, 65 take 7.
TEST(Addrbits, MatchesTheWidthTable) {
  struct Case {
    int32_t n;
    int32_t w;
  } cases[] = {
      {1, 0},
      {2, 1},
      {3, 2},
      {4, 2},
      {5, 3},
      {64, 6},
      {65, 7},
      {128, 7},
      {129, 8},
      {256, 8},
      {257, 9},
      {1024, 10},
      {320 * 240, 17},
      {640 * 480, 19},
      {1 << 29, 30},
      {1 << 30, 30},
      {INT32_MAX, 31},
      {(1 << 29) + 1, 30},
      {(1 << 29) - 1, 29},
  };
  for (const Case& c : cases) EXPECT_EQ(addrbits(c.n), c.w) << "N " << c.n;
}

TEST(Addrbits, EmptyAndNegativeCountsGiveTheMostNegativeInt) {
  for (int32_t n : {0, -1, -5, INT32_MIN}) {
    EXPECT_EQ(addrbits(n), INT32_MIN) << "N " << n;
  }
}

TEST(Romgeometry, PrintsTheReportAndReturnsTheWidth) {
  // Capturing must begin before the call; GetCapturedStdout ends it and restores the stream.
  testing::internal::CaptureStdout();
  int32_t w = romgeometry(320 * 240);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(w, 17);
  // The text is compared byte for byte, the repeated word included.
  EXPECT_EQ(out,
            "Numero de direcciones: 76800\n"
            "Numero de bits de la direcciones direcciones: 17\n");
}

TEST(Romgeometry, ReportsAnEmptyRom) {
  testing::internal::CaptureStdout();
  romgeometry(0);
  // The width printed is INT32_MIN in decimal, as addrbits gives for no addresses.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Numero de direcciones: 0\n"
            "Numero de bits de la direcciones direcciones: -2147483648\n");
}

}  // namespace
