// Every way a run can fail on the file system, for both tools in both
// modes: each must end with a message naming the file, a non-zero status, no
// signal and nothing on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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
    removetree(dir);
  }

  // A 300 x 300 image: every file is larger than 128 KiB, the stream
  // buffers, except the one-bit ones, which still pass 64 KiB.
  Outcome convert(const std::string& base = "img", rlim_t limit = RLIM_INFINITY,
                  const std::string& in = "") {
    std::vector<std::string> args = {tool, std::string(1, GetParam().mode),
                                     "300", "300", base};
    Outcome o = launch({tool, args, in.empty() ? dir : in, limit});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.signal, 0);
    return o;
  }

  void writeimage(const std::string& folder) {
    std::string raw;
    for (int i = 0; i < planes * 300 * 300; ++i) raw += char(i * 37 % 251);
    writefile(folder + "/img.raw", raw);
  }

  std::string tail(const Outcome& o) {
    size_t second = o.out.find('\n', o.out.find('\n') + 1);
    return o.out.substr(second + 1);
  }

  std::string dir, tool;
  int planes = 1;
  std::vector<std::string> files;
};

TEST_P(Faults, FileSizeLimitsAtEveryStageFailLoudly) {
  writeimage(dir);
  ASSERT_EQ(convert().status, 0);
  std::vector<rlim_t> sizes;
  for (const std::string& f : files) {
    sizes.push_back(std::filesystem::file_size(dir + "/" + f));
  }
  const rlim_t smallest = *std::min_element(sizes.begin(), sizes.end());
  const rlim_t largest = *std::max_element(sizes.begin(), sizes.end());
  // Nothing, one byte, inside the header, at page and buffer boundaries on
  // either side, inside the table, one byte short, and complete.
  const rlim_t limits[] = {
      0,     1,      200,    1500,         4096,         4097,        65535,
      65536, 131072, 131073, smallest / 2, smallest - 1, largest - 1, largest};
  for (rlim_t limit : limits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Outcome o = convert("img", limit);
    std::string expected;
    for (size_t k = 0; k < files.size(); ++k) {
      if (sizes[k] > limit) {
        expected += "Error al escribir el fichero " + files[k] + "\n";
      }
    }
    EXPECT_EQ(tail(o), expected);
    EXPECT_EQ(o.status, expected.empty() ? 0 : 1);
  }
}

TEST_P(Faults, AFolderInPlaceOfAnOutputFailsThatOutputAlone) {
  writeimage(dir);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    std::filesystem::create_directory(dir + "/" + files[k]);
    Outcome o = convert();
    EXPECT_EQ(tail(o), "Error al crear el fichero " + files[k] + "\n");
    EXPECT_EQ(o.status, 1);
    for (size_t j = 0; j < files.size(); ++j) {
      if (j != k) {
        EXPECT_EQ(readfile(dir + "/" + files[j]), "") << files[j];
      }
    }
    for (const std::string& f : files) std::filesystem::remove(dir + "/" + f);
  }
}

TEST_P(Faults, AMissingFolderInTheOutputPathFailsEveryOutput) {
  std::filesystem::create_directory(dir + "/sub");
  writeimage(dir + "/sub");
  Outcome o = convert("sub/img");
  std::string expected;
  for (const std::string& f : files) {
    std::string name = f;
    name.replace(name.find("img"), 3, "sub/img");
    expected += "Error al crear el fichero " + name + "\n";
  }
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
}

TEST_P(Faults, AFolderWithoutWritePermissionFailsEveryOutput) {
  writeimage(dir);
  chmod(dir.c_str(), 0555);
  // Root writes anywhere, so as root the tool runs as nobody.
  const int nobody = 65534;
  std::vector<std::string> args = {tool, std::string(1, GetParam().mode), "300",
                                   "300", "img"};
  Outcome o =
      launch({tool, args, dir, RLIM_INFINITY, geteuid() == 0 ? nobody : -1});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.signal, 0);
  std::string expected;
  for (const std::string& f : files) {
    expected += "Error al crear el fichero " + f + "\n";
  }
  EXPECT_EQ(tail(o), expected);
  EXPECT_EQ(o.status, 1);
}

TEST_P(Faults, ARawFileThatIsAFolderFailsAsARead) {
  std::filesystem::create_directory(dir + "/img.raw");
  Outcome o = convert();
  EXPECT_EQ(tail(o), "Error al leer el fichero img.raw\n");
  EXPECT_EQ(o.status, 1);
}

TEST_P(Faults, AMissingRawFileLeavesExistingOutputsUntouched) {
  for (const std::string& f : files) writefile(dir + "/" + f, "anterior");
  Outcome o = convert();
  EXPECT_NE(tail(o).find("Error al abrir el fichero img.raw\n"),
            std::string::npos);
  EXPECT_EQ(o.status, 1);
  for (const std::string& f : files) {
    EXPECT_EQ(readfile(dir + "/" + f), "anterior") << f;
  }
}

const Kind kinds[] = {{false, '1'}, {false, '8'}, {true, '1'}, {true, '8'}};
INSTANTIATE_TEST_SUITE_P(Tools, Faults, testing::ValuesIn(kinds), printkind);

}  // namespace
