// The folder part of an output's path, where its temporary and backup
// files go: on Linux a backslash is part of a name like any other byte.
// And a set whose files cannot all be closed is not put in place.
#include "commit.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#endif

namespace {

TEST(Folderof, SplitsOnTheSystemsSeparatorAlone) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"rom8b_img.vhd", ""},
               {"sub/rom8b_img.vhd", "sub/"},
               {"/abs/dir/x.vhd", "/abs/dir/"},
               {"/x.vhd", "/"},
               {"rom8b_a\\b.vhd", ""},
               {"a\\b/c\\d.vhd", "a\\b/"},
               {"dir/", "dir/"}};
  for (const Case& c : cases) EXPECT_EQ(folderof(c.path), c.folder) << c.path;
}

#if !defined(_WIN32)
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The second file's descriptor is closed behind the set's back, so that
// its close fails: the set keeps its earlier files and no temporary.
TEST(Commitfinish, AFileThatCannotBeClosedKeepsTheWholeSet) {
  char folder[] = "/tmp/pixromcommitXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const std::string names[2] = {dir + "/a.vhd", dir + "/b.vhd"};
  OutFile files[2];
  for (int k = 0; k < 2; ++k) {
    std::ofstream(names[k]) << "anterior";
    ASSERT_TRUE(commitcreate(files[k], names[k]));
    ASSERT_EQ(write(files[k].fd, "nuevo", 5), 5);
  }
  ASSERT_EQ(close(files[1].fd), 0);
  EXPECT_EQ(commitfinish(files, 2, true), 1);
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++left;
  }
  EXPECT_EQ(left, 2);
  for (const std::string& n : names) EXPECT_EQ(contents(n), "anterior") << n;
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
