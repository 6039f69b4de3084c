// What the pixmem tests' fixtures share: a scratch folder, kept when a test
// fails, and pixmem run in it with nothing on standard error.
#ifndef PIXROM_TESTS_CLI_PIXMEMCASE_H_
#define PIXROM_TESTS_CLI_PIXMEMCASE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

class PixmemScratch : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

class PixmemCase : public PixmemScratch {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PIXROM_PIXMEM};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = launch({PIXROM_PIXMEM, argv, dir});
    EXPECT_EQ(o.err, "");
    return o;
  }
};

#endif  // PIXROM_TESTS_CLI_PIXMEMCASE_H_
