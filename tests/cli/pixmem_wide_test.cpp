// The Verilog module's wide row words at the concatenation's edges: a word
// of exactly 1024 bits is one literal; past it the word is a concatenation
// whose top literal takes the bits above the whole parts of 1024, so at
// 2048 bits two whole parts and no empty literal. Lines worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;

class PixmemWide : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(PixmemWide, TheConcatenationStartsPast1024BitsAndHasNoEmptyPart) {
  const std::string ones(256, 'F'), zeros(256, '0');
  struct Case {
    int columns;
    std::string raw;   // one row of samples
    std::string line;  // the word's line, address 0, the only one
  } cases[] = {
      {1024, std::string(1024, '\xff'),
       "      1'd0: Dout <= 1024'h" + ones + ";\n"},
      {2048, std::string(1024, '\xff') + std::string(1024, '\x00'),
       "      1'd0: Dout <= {1024'h" + ones + ",1024'h" + zeros + "};\n"},
      {2049,
       std::string(1, '\xff') + std::string(1024, '\x00') +
           std::string(1024, '\xff'),
       "      1'd0: Dout <= {1'h1,1024'h" + zeros + ",1024'h" + ones + "};\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    writefile(path("fila.raw"), c.raw);
    const std::vector<std::string> argv = {
        pixmem, "v", "1", std::to_string(c.columns), "1", "fila"};
    Running r = start({pixmem, argv, dir});
    const Outcome o = finishwithin(r, 60);
    ASSERT_EQ(o.status, 0) << o.out;
    const std::string v = readfile(path("rom1b_fila.v"));
    const size_t at = v.find("      1'd0:");
    ASSERT_NE(at, std::string::npos) << v;
    EXPECT_EQ(v.substr(at, v.find('\n', at) + 1 - at), c.line);
    EXPECT_NE(
        v.find("output reg [" + std::to_string(c.columns - 1) + ":0] Dout\n"),
        std::string::npos);
  }
}

}  // namespace
