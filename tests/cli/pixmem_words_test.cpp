// pixmem at the edges of its counts: addresses as wide as the largest one
// and no wider, and a raw file that cannot be read told from one that is
// too short.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"
#include "pixmemcase.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;

class PixmemWords : public PixmemCase {};

// 256 words end at address FF: two hexadecimal digits, as 4096 words end at
// FFF with three; 257 words need the third digit for 100.
TEST_F(PixmemWords, MifAddressesAreAsWideAsTheLastOne) {
  struct Case {
    int columns, rows;
    const char* first;
    const char* last;
  } cases[] = {
      {16, 16, "\n  00 : 00;\n", "\n  FF : 00;\n"},
      {64, 64, "\n  000 : 00;\n", "\n  FFF : 00;\n"},
      {257, 1, "\n  000 : 00;\n", "\n  100 : 00;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    writefile(path("img.raw"), std::string(size_t(c.columns * c.rows), '\0'));
    ASSERT_EQ(run({"mif", "8", std::to_string(c.columns),
                   std::to_string(c.rows), "img"})
                  .status,
              0);
    const std::string mif = readfile(path("rom8b_img.mif"));
    EXPECT_NE(mif.find(c.first), std::string::npos);
    EXPECT_NE(mif.find(c.last), std::string::npos);
  }
}

// A folder in place of the raw file gives a read error, in either walk (a
// word a pixel, a word a row), not a count of bytes.
TEST_F(PixmemWords, ARawFileThatCannotBeReadIsNotCalledShort) {
  ASSERT_EQ(mkdir(path("img.raw").c_str(), 0755), 0);
  for (const char* mode : {"8", "1", "rgb565"}) {
    SCOPED_TRACE(mode);
    Outcome o = run({"mem", mode, "16", "16", "img"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error al leer el fichero img.raw\n");
  }
}

}  // namespace
