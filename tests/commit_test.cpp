// The folder part of an output's path, where its temporary and backup
// files go: on Linux a backslash is part of a name like any other byte.
// And a set whose files cannot all be closed, or whose temporary files are
// not the ones made, is not put in place.
#include "commit.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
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

// A temporary file that no longer is what its name leads to (gone, or
// another file in its place) cannot be told apart for the journal: the set
// fails before any rename, each earlier file as it was.
TEST(Commitfinish, ATemporaryFileThatIsNotTheOneMadeFailsTheSet) {
  for (int n : {1, 3}) {
    for (bool replaced : {false, true}) {
      SCOPED_TRACE(std::to_string(n) +
                   (replaced ? ", another file in its place" : ", gone"));
      char folder[] = "/tmp/pixromcommitXXXXXX";
      ASSERT_NE(mkdtemp(folder), nullptr);
      const std::string dir = folder;
      std::vector<std::string> names;
      std::vector<OutFile> files(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        names.push_back(dir + "/" + char('a' + k) + ".vhd");
        std::ofstream(names[size_t(k)]) << "anterior";
        ASSERT_TRUE(commitcreate(files[size_t(k)], names[size_t(k)]));
        ASSERT_EQ(write(files[size_t(k)].fd, "nuevo", 5), 5);
      }
      const std::string temp = files.back().temp;
      ASSERT_EQ(unlink(temp.c_str()), 0);
      if (replaced) std::ofstream(temp) << "otro";
      EXPECT_EQ(commitfinish(files.data(), n, true), n - 1);
      for (const std::string& name : names) {
        EXPECT_EQ(contents(name), "anterior") << name;
      }
      // The file put in its place is no file of the run's to remove.
      int left = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        left += e.path().filename().string().rfind(".pixrom-", 0) == 0;
      }
      EXPECT_EQ(left, replaced ? 1 : 0);
      if (replaced) {
        EXPECT_EQ(contents(temp), "otro");
      }
      std::filesystem::remove_all(dir);
    }
  }
}
#endif

}  // namespace
