/*
 * Checks how argument texts become 32-bit counts and how the mode text picks a converter. The
 * count tests call arg2int directly. The mode tests go through dispatch, which runs args2vhd with
 * two fake converters that note their arguments in the shared lastcall, so lastcall is read only
 * after a dispatch.
 */
#include "front.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Reading stops at the first character that cannot continue a decimal number, so "0x20" gives 0
// and "1e3" gives 1; text with no leading number gives 0.
TEST(Arg2int, ReadsCountsAsAtoiDoes) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"320", 320},     {"320px", 320}, {"abc", 0},    {"0x20", 0},
      {"", 0},          {"  \t42", 42}, {"+7", 7},     {"-3", -3},
      {"- 3", 0},       {"--3", 0},     {"007", 7},    {"1e3", 1},
      {"\n\v\f\r9", 9}, {" -0", 0},     {"12 34", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(arg2int(c.text), c.value) << c.text;
}

// Both limits are tried exactly and one past; the long runs of nines overflow 64 bits too.
TEST(Arg2int, ClampsToThe32BitRange) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999", INT32_MIN},
      {"4294967616", INT32_MAX},  // would wrap to 320 if cut to 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(arg2int(c.text), c.value) << c.text;
}

// Records the call that args2vhd makes.
struct Call {
  int which;
  int32_t columns;
  int32_t rows;
  std::string base;
} lastcall;

int32_t fakeone(int32_t columns, int32_t rows, const char* base) {
  lastcall = {1, columns, rows, base};
  // Differs from fakeeight's 88, so a returned status also tells which converter ran.
  return 11;
}

int32_t fakeeight(int32_t columns, int32_t rows, const char* base) {
  lastcall = {8, columns, rows, base};
  return 88;
}

int32_t dispatch(const char* mode, const char* columns, const char* rows,
                 const char* base) {
  char* argv[] = {const_cast<char*>("tool"),  const_cast<char*>(mode),
                  const_cast<char*>(columns), const_cast<char*>(rows),
                  const_cast<char*>(base),    nullptr};
  // Clears the previous call, so which stays 0 when neither fake runs.
  lastcall = {0, 0, 0, ""};
  return args2vhd(5, argv, fakeone, fakeeight);
}

TEST(Args2vhd, OnlyTheFirstCharacterPicksTheMode) {
  struct Case {
    const char* mode;
    int which;
    int32_t status;
  } cases[] = {{"1", 1, 11}, {"16", 1, 11}, {"8", 8, 88}, {"8bits", 8, 88}};
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch(c.mode, "4", "3", "img"), c.status) << c.mode;
    EXPECT_EQ(lastcall.which, c.which) << c.mode;
  }
}

// A count that reads as 0 still reaches the converter, and the base name keeps its leading blank.
TEST(Args2vhd, PassesCountsConvertedAndTheBaseNameUntouched) {
  dispatch("8", "320px", "abc", " odd name.raw");
  EXPECT_EQ(lastcall.columns, 320);
  EXPECT_EQ(lastcall.rows, 0);
  EXPECT_EQ(lastcall.base, " odd name.raw");
}

TEST(Args2vhd, OtherModesPrintTheErrorAndReturnOne) {
  for (const char* mode : {"2", "-1", " 1", "", "x8"}) {
    testing::internal::CaptureStdout();
    // Must run between starting the capture and fetching it, hence the stored status.
    const int32_t status = dispatch(mode, "1", "1", "img");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: el primer argumento solo puede ser 1 u 8\n")
        << "mode '" << mode << "'";
    EXPECT_EQ(status, 1) << "mode '" << mode << "'";
    EXPECT_EQ(lastcall.which, 0) << "mode '" << mode << "'";
  }
}

}  // namespace
