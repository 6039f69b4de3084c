// Which earlier files a run may replace: one that a descriptor only writes
// is no input of the run, and one that its user may not write is not the
// run's to replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const int nobody = 65534;

class CommitTargets : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchdir();
    std::string image;
    for (int i = 0; i < 64; ++i) image += char(i * 4);
    writefile(path("img.raw"), image);
  }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
  const std::string rom = "rom8b_img.vhd";
};

// Standard output sent to the very file the run replaces, as
// `pixmono 8 8 8 img > rom8b_img.vhd` does: the shell's descriptor writes
// the file and reads nothing, so the run goes ahead; its messages go to the
// earlier file, which the new one replaces.
TEST_F(CommitTargets, StandardOutputOntoTheTargetIsNoInput) {
  ASSERT_EQ(launch({pixmono, {pixmono, "8", "8", "8", "img"}, dir}).status, 0);
  const std::string whole = readfile(path(rom));
  writefile(path(rom), "anterior");
  Outcome o = launch({"/bin/sh",
                      {"sh", "-c", "exec \"$0\" 8 8 8 img > " + rom, pixmono},
                      dir});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(firstdiff(readfile(path(rom)), whole), "");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// An earlier file that its user may not write stays as it is, though the
// folder would let the run rename over it.
TEST_F(CommitTargets, AnEarlierFileThatMayNotBeWrittenIsKept) {
  SKIP_UNLESS(geteuid() == 0, "only root runs a tool as another user");
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  writefile(path(rom), "anterior");
  ASSERT_EQ(chown(path(rom).c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(path(rom).c_str(), 0444), 0);
  Launch l{pixmono, {pixmono, "8", "8", "8", "img"}, dir};
  l.uid = nobody;
  Outcome o = launch(l);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error al crear el fichero " + rom), std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(path(rom)), "anterior");
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

}  // namespace
