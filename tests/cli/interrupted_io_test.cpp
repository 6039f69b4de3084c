// Reads, writes and locks cut short by a signal (EINTR) are tried again:
// under the interrupting shim every tool writes the files of a run that
// nothing interrupts, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const std::string pixmem = PIXROM_PIXMEM;
const std::string pixraw = PIXROM_PIXRAW;
const std::string shim = PIXROM_INTERRUPTSHIM;

class InterruptedIo : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // The files that a run leaves, read back; the run must succeed.
  std::vector<std::string> outputs(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& names,
                                   bool interrupted) {
    for (const std::string& n : names) std::remove(path(n).c_str());
    Env env;
    if (interrupted) env.preload(shim);
    Outcome o = launch({argv[0], argv, dir});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.err, "");
    std::vector<std::string> got;
    for (const std::string& n : names) got.push_back(readfile(path(n)));
    return got;
  }
  void expectsame(const std::vector<std::string>& argv,
                  const std::vector<std::string>& names) {
    SCOPED_TRACE(argv[0]);
    const std::vector<std::string> plain = outputs(argv, names, false);
    const std::vector<std::string> cut = outputs(argv, names, true);
    for (size_t k = 0; k < names.size(); ++k) {
      EXPECT_FALSE(plain[k].empty()) << names[k];
      EXPECT_EQ(firstdiff(cut[k], plain[k]), "") << names[k];
    }
    for (const std::string& n : listdir(dir)) {
      EXPECT_NE(n.rfind(".pixrom-", 0), 0u) << n << " left behind";
    }
  }
  std::string dir;
};

TEST_F(InterruptedIo, EveryToolTriesAgainAndWritesTheSameFiles) {
  // Larger than the tools' blocks, so that each reads and writes many.
  std::string image;
  for (int i = 0; i < 300 * 300 * 3; ++i) image += char(i * 7 % 253);
  writefile(path("img.raw"), image);
  // A PNM for pixraw: the header, then the samples.
  writefile(path("foto.ppm"),
            "P6\n300 300\n255\n" + image.substr(0, 300 * 300 * 3));
  expectsame({pixmono, "8", "300", "300", "img"}, {"rom8b_img.vhd"});
  expectsame({pixeltriad, "1", "300", "300", "img"},
             romfiles(true, '1', "img"));
  expectsame({pixmem, "mem", "rgb565", "300", "300", "img"},
             {"romrgb565_img.mem"});
  expectsame({pixraw, "-c", "-o", "foto", "foto.ppm"}, {"foto.raw"});
}

}  // namespace
