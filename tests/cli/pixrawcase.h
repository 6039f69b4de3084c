// What the pixraw tests' fixtures share: a scratch folder, pixraw run in
// it with a file size limit, a shell with a deadline, and a refusal that
// must keep the earlier raw file.
#ifndef PIXROM_TESTS_CLI_PIXRAWCASE_H_
#define PIXROM_TESTS_CLI_PIXRAWCASE_H_

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "forge.h"
#include "harness.h"

class PixrawCase : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }

  Outcome run(const std::vector<std::string>& args,
              rlim_t fsizelimit = testfsizelimit) {
    return runtool(PIXROM_PIXRAW, args, dir, fsizelimit);
  }
  // A command through the shell, IM standing for ImageMagick's program.
  Outcome shell(std::string command) {
    for (size_t at; (at = command.find("IM ")) != std::string::npos;) {
      command.replace(at, 2, imagemagick());
    }
    return launch({"/usr/bin/timeout",
                   {"timeout", "-k", "5", "120", "/bin/sh", "-c", command},
                   dir});
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }
  // Runs pixraw on the picture with an earlier raw file in place: the
  // message it must give, and the earlier file kept.
  void refused(const std::string& picture, const std::string& message,
               const std::vector<std::string>& options = {"-c"}) {
    writefile(path("previa.raw"), "anterior");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-o", "previa", picture});
    const Outcome o = run(args);
    EXPECT_EQ(o.out, message);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file("previa.raw"), "anterior");
  }

  std::string dir;
};

#endif  // PIXROM_TESTS_CLI_PIXRAWCASE_H_
