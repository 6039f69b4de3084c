// Every way a run can fail, for both tools in both modes: each must end
// with a message naming the file, a non-zero status, nothing on standard
// error, every earlier ROM file byte for byte as it was and no temporary
// file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;

struct Kind {
  bool colour;
  char mode;
};

void PrintTo(const Kind& k, std::ostream* os) {
  *os << (k.colour ? "pixeltriad " : "pixmono ") << k.mode;
}

std::string printkind(const testing::TestParamInfo<Kind>& info) {
  return std::string(info.param.colour ? "pixeltriad" : "pixmono") +
         info.param.mode;
}

class Faults : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    dir = scratchdir();
    const Kind& k = GetParam();
    tool = k.colour ? pixeltriad : pixmono;
    planes = k.colour ? 3 : 1;
    files = romfiles(k.colour, k.mode, "img");
  }
  void TearDown() override {
    chmod(dir.c_str(), 0755);
    keepordelete(dir);
  }

  std::vector<std::string> args(const std::string& base = "img") const {
    return {tool, std::string(1, GetParam().mode), "300", "300", base};
  }

  // A 300 x 300 image: every file is larger than the 128 KiB blocks except
  // the one-bit ones, which still pass 64 KiB.
  Outcome convert(const std::string& base = "img", rlim_t limit = RLIM_INFINITY,
                  bool ignorexfsz = true) {
    Launch l{tool, args(base), dir, limit};
    l.ignorexfsz = ignorexfsz;
    Outcome o = launch(l);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.signal, 0);
    return o;
  }

  std::string image() const {
    std::string raw;
    for (int i = 0; i < planes * 300 * 300; ++i) raw += char(i * 37 % 251);
    return raw;
  }
  void writeimage(const std::string& folder) {
    writefile(folder + "/img.raw", image());
  }

  // Earlier ROM files, each with content of its own.
  void plant() {
    for (const std::string& f : files) writefile(path(f), "anterior " + f);
  }
  // Every planted file as it was, and nothing else left in the folder.
  void expectplanted() {
    for (const std::string& f : files) {
      EXPECT_EQ(readfile(path(f)), "anterior " + f) << f;
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string tail(const Outcome& o) {
    size_t second = o.out.find('\n', o.out.find('\n') + 1);
    return o.out.substr(second + 1);
  }

  std::string dir, tool;
  int planes = 1;
  std::vector<std::string> files;
};

// The write errors that a run may report: a line for some of the files
// that cannot fit, in plane order, and at least one. A run stops at its
// first error, so which of several same-sized planes get that far varies.
bool writeerrors(const std::string& text, const std::vector<std::string>& files,
                 const std::vector<bool>& toolarge) {
  std::string rest = text;
  bool any = false;
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string line = "Error al escribir el fichero " + files[k] + "\n";
    if (toolarge[k] && rest.compare(0, line.size(), line) == 0) {
      rest.erase(0, line.size());
      any = true;
    }
  }
  return any && rest.empty();
}

TEST_P(Faults, FileSizeLimitsAtEveryStageLoseNothing) {
  writeimage(dir);
  ASSERT_EQ(convert().status, 0);
  std::vector<rlim_t> sizes;
  std::vector<std::string> complete;
  for (const std::string& f : files) {
    sizes.push_back(std::filesystem::file_size(path(f)));
    complete.push_back(readfile(path(f)));
  }
  const rlim_t smallest = *std::min_element(sizes.begin(), sizes.end());
  const rlim_t largest = *std::max_element(sizes.begin(), sizes.end());
  // Nothing, one byte, inside the header, at page and block boundaries on
  // either side, inside the table, one byte short, and complete.
  const rlim_t limits[] = {
      0,     1,      200,    1500,         4096,         4097,        65535,
      65536, 131072, 131073, smallest / 2, smallest - 1, largest - 1, largest};
  for (bool ignorexfsz : {true, false}) {
    for (rlim_t limit : limits) {
      SCOPED_TRACE("limit " + std::to_string(limit) +
                   (ignorexfsz ? "" : ", SIGXFSZ at its default"));
      plant();
      Outcome o = convert("img", limit, ignorexfsz);
      std::vector<bool> toolarge;
      for (rlim_t size : sizes) toolarge.push_back(size > limit);
      if (limit < largest) {
        EXPECT_TRUE(writeerrors(tail(o), files, toolarge)) << tail(o);
        EXPECT_EQ(o.status, 1);
        expectplanted();
      } else {
        EXPECT_EQ(tail(o), "");
        EXPECT_EQ(o.status, 0);
        for (size_t k = 0; k < files.size(); ++k) {
          EXPECT_EQ(firstdiff(readfile(path(files[k])), complete[k]), "")
              << files[k];
        }
      }
    }
  }
}

TEST_P(Faults, AFolderInPlaceOfAnOutputFailsThatOutputAndTouchesNoOther) {
  writeimage(dir);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    plant();
    std::filesystem::remove(path(files[k]));
    std::filesystem::create_directory(path(files[k]));
    Outcome o = convert();
    EXPECT_EQ(tail(o), "Error al crear el fichero " + files[k] + "\n");
    EXPECT_EQ(o.status, 1);
    for (size_t j = 0; j < files.size(); ++j) {
      if (j != k) {
        EXPECT_EQ(readfile(path(files[j])), "anterior " + files[j]);
      }
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    std::filesystem::remove(path(files[k]));
  }
}

TEST_P(Faults, AMissingFolderInTheOutputPathFailsEveryOutput) {
  std::filesystem::create_directory(path("sub"));
  writeimage(path("sub"));
  Outcome o = convert("sub/img");
  std::string expected;
  for (const std::string& f : files) {
    std::string name = f;
    name.replace(name.find("img"), 3, "sub/img");
    expected += "Error al crear el fichero " + name + "\n";
  }
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{"sub"});
}

TEST_P(Faults, AFolderWithoutWritePermissionFailsEveryOutput) {
  writeimage(dir);
  plant();
  chmod(dir.c_str(), 0555);
  // Root writes anywhere, so as root the tool runs as nobody.
  const int nobody = 65534;
  Outcome o =
      launch({tool, args(), dir, RLIM_INFINITY, geteuid() == 0 ? nobody : -1});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.signal, 0);
  std::string expected;
  for (const std::string& f : files) {
    expected += "Error al crear el fichero " + f + "\n";
  }
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
  expectplanted();
}

TEST_P(Faults, ARawFileThatIsAFolderFailsAsAReadAndLosesNothing) {
  std::filesystem::create_directory(path("img.raw"));
  plant();
  Outcome o = convert();
  EXPECT_EQ(tail(o), "Error al leer el fichero img.raw\n");
  EXPECT_EQ(o.status, 1);
  for (const std::string& f : files) {
    EXPECT_EQ(readfile(path(f)), "anterior " + f) << f;
  }
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_P(Faults, AMissingRawFileLeavesExistingOutputsUntouched) {
  plant();
  Outcome o = convert();
  EXPECT_EQ(tail(o), openfailure("img.raw"));
  EXPECT_EQ(o.status, 1);
  expectplanted();
}

// A FIFO as the raw file, fed part of the image and then held open, stops
// the run in the middle for as long as the test likes.
TEST_P(Faults, SignalsInTheMiddleOfARunLoseNothing) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    plant();
    std::filesystem::remove(path("img.raw"));
    ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
    Running r = start({tool, args(), dir});
    const int feed = open(path("img.raw").c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const std::string half = image().substr(0, image().size() / 2);
    ASSERT_EQ(write(feed, half.data(), half.size()), ssize_t(half.size()));
    // The temporary files exist before the first sample is read.
    while (leftovers(dir).size() < files.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(r.pid, sig);
    Outcome o = finish(r);
    close(feed);
    EXPECT_EQ(o.signal, sig);
    EXPECT_EQ(o.err, "");
    expectplanted();
  }
}

// A stream whose writes fail while its close succeeds: /dev/full, through a
// link in place of one ROM. Counts that would make a file of exabytes show
// that the run stops at the first error.
TEST_P(Faults, AWriteErrorEndsTheRunAtOnce) {
  writeimage(dir);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    plant();
    std::filesystem::remove(path(files[k]));
    std::filesystem::create_symlink("/dev/full", path(files[k]));
    Launch l{tool,
             {tool, std::string(1, GetParam().mode), "2147483647", "2147483647",
              "img"},
             dir};
    Outcome o = launch(l);
    EXPECT_EQ(tail(o), "Error al escribir el fichero " + files[k] + "\n");
    EXPECT_EQ(o.status, 1);
    for (size_t j = 0; j < files.size(); ++j) {
      if (j != k) {
        EXPECT_EQ(readfile(path(files[j])), "anterior " + files[j]);
      }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(path(files[k])));
    std::filesystem::remove(path(files[k]));
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

// Two runs at once on the same names, of different sizes: every file ends
// up whole, and each one from one of the runs.
TEST_P(Faults, ConcurrentRunsLeaveWholeFilesFromOneRunEach) {
  writeimage(dir);
  auto sized = [&](int side) {
    const std::string s = std::to_string(side);
    return std::vector<std::string>{tool, std::string(1, GetParam().mode), s, s,
                                    "img"};
  };
  std::vector<std::string> big, small;
  ASSERT_EQ(launch({tool, sized(300), dir}).status, 0);
  for (const std::string& f : files) big.push_back(readfile(path(f)));
  ASSERT_EQ(launch({tool, sized(120), dir}).status, 0);
  for (const std::string& f : files) small.push_back(readfile(path(f)));
  for (int round = 0; round < 5; ++round) {
    Running a = start({tool, sized(300), dir});
    Running b = start({tool, sized(120), dir});
    EXPECT_EQ(finish(a).status, 0);
    EXPECT_EQ(finish(b).status, 0);
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string got = readfile(path(files[k]));
      EXPECT_TRUE(got == big[k] || got == small[k]) << files[k];
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
  }
}

const Kind kinds[] = {{false, '1'}, {false, '8'}, {true, '1'}, {true, '8'}};
INSTANTIATE_TEST_SUITE_P(Tools, Faults, testing::ValuesIn(kinds), printkind);

}  // namespace
