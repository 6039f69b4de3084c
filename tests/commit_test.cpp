// The folder part of an output's path, where its temporary and backup
// files go: on Linux a backslash is part of a name like any other byte.
#include "commit.h"

#include <gtest/gtest.h>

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

}  // namespace
