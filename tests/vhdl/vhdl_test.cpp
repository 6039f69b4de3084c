// Every generated ROM, read the way a user's flow reads it: GHDL analyses it
// under VHDL-93 and VHDL-2008, simulates it address by address against the
// words the raw file says must be there, and synthesises it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "names.h"
#include "oracle.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const std::string testbench = PIXROM_EXAMPLES_DIR "/romsim_tb.vhd";

std::string ghdl() {
  static const std::string path = findprogram("ghdl");
  return path;
}

// One generated file and what it must hold.
struct Rom {
  std::string file;
  std::string entity;
  bool rowrom;
  int plane;  // which sample of a pixel fills it
};

std::vector<Rom> romsof(bool color, char mode, const std::string& base) {
  std::vector<Rom> roms;
  const std::vector<const RomName*> names = romnamesof(color, mode);
  for (size_t k = 0; k < names.size(); ++k) {
    roms.push_back({names[k]->fileprefix + base + ".vhd",
                    names[k]->entityprefix + base, mode == '1', int(k)});
  }
  return roms;
}

// The words an image must give, one a line as Dout shows them.
std::string expecteddump(const std::string& raw, int planes, const Rom& rom,
                         int columns, int rows) {
  std::string text;
  for (const std::string& w :
       expectedwords(raw, planes, rom.plane, rom.rowrom, columns, rows)) {
    text += w + "\n";
  }
  return text;
}

class Vhdl : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }

  Outcome tool(const std::string& exe, std::vector<std::string> args) {
    args.insert(args.begin(), exe);
    return launch({exe, args, dir});
  }

  // Runs ghdl in a work folder of its own; a failure shows what it said.
  void ghdlrun(const std::string& work, std::vector<std::string> args) {
    std::filesystem::create_directories(dir + "/" + work);
    args.insert(args.begin(), "ghdl");
    Outcome o = launch({ghdl(), args, dir + "/" + work});
    std::string line;
    for (const std::string& a : args) line += " " + a;
    ASSERT_EQ(o.status, 0) << line << "\n" << o.out << o.err;
  }

  void analyse(const Rom& rom) {
    for (const char* std : {"93c", "08"}) {
      SCOPED_TRACE(rom.file + " --std=" + std);
      ghdlrun(rom.entity + std,
              {"-a", std::string("--std=") + std, "../" + rom.file});
    }
  }

  void simulate(const Rom& rom, const std::string& words, int dwidth) {
    SCOPED_TRACE("simulation of " + rom.file);
    const std::string work = rom.entity + "sim";
    std::filesystem::create_directories(dir + "/" + work);
    std::string tb = readfile(testbench);
    for (size_t at; (at = tb.find("@ENTITY@")) != std::string::npos;) {
      tb.replace(at, 8, rom.entity);
    }
    writefile(dir + "/" + work + "/tb.vhd", tb);
    writefile(dir + "/" + work + "/expected.txt", words);
    int count = int(std::count(words.begin(), words.end(), '\n'));
    ghdlrun(work, {"-a", "--std=08", "../" + rom.file, "tb.vhd"});
    ghdlrun(work, {"--elab-run", "--std=08", "romsim_tb",
                   "-gawidth=" + std::to_string(expectedwidth(count)),
                   "-gdwidth=" + std::to_string(dwidth),
                   "-gwords=" + std::to_string(count), "-gdumpfile=dump.txt",
                   "-gexpected=expected.txt"});
    EXPECT_EQ(readfile(dir + "/" + work + "/dump.txt"), words);
  }

  void synthesise(const Rom& rom) {
    SCOPED_TRACE("synthesis of " + rom.file);
    const std::string work = rom.entity + "syn";
    ghdlrun(work, {"-a", "--std=08", "../" + rom.file});
    ghdlrun(work, {"--synth", "--std=08", rom.entity});
  }

  std::string dir;
};

struct Case {
  const char* name;
  bool color;
  char mode;
  int columns, rows;
};

// Keeps test names and failure messages short.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.columns << "x" << c.rows;
}

std::string printcase(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.color ? "pixeltriad" : "pixmono") +
         info.param.mode + "_" + info.param.name;
}

class VhdlRom : public Vhdl, public testing::WithParamInterface<Case> {};

// A random image of the case's size through the tool; every file it writes
// must analyse under both standards and read back the image in simulation.
TEST_P(VhdlRom, AnalysesAndReadsBackTheImage) {
  SKIP_WITHOUT("ghdl");
  const Case& c = GetParam();
  const int planes = c.color ? 3 : 1;
  std::mt19937 random(std::hash<std::string>()(c.name) + c.mode);
  std::string raw;
  for (int i = 0; i < planes * c.columns * c.rows; ++i) {
    raw += char(random() & 0xFF);
  }
  const std::string base = std::string("img_") + c.name + "_2";
  writefile(dir + "/" + base + ".raw", raw);
  Outcome o = tool(c.color ? pixeltriad : pixmono,
                   {std::string(1, c.mode), std::to_string(c.columns),
                    std::to_string(c.rows), base});
  ASSERT_EQ(o.status, 0) << o.out;
  for (const Rom& rom : romsof(c.color, c.mode, base)) {
    analyse(rom);
    simulate(rom, expecteddump(raw, planes, rom, c.columns, c.rows),
             rom.rowrom ? c.columns : 8);
  }
}

const Case cases[] = {
    {"typical", false, '1', 13, 7}, {"typical", false, '8', 13, 7},
    {"typical", true, '1', 13, 7},  {"typical", true, '8', 13, 7},
    {"onerow", false, '1', 9, 1},   {"onerow", true, '1', 9, 1},
    {"onerow", false, '8', 9, 1},   {"onepixel", false, '8', 1, 1},
    {"onepixel", true, '8', 1, 1},  {"onepixel", false, '1', 1, 1},
    {"onepixel", true, '1', 1, 1},  {"onecolumn", false, '8', 1, 6},
    {"onecolumn", true, '1', 1, 6}, {"fiverows", false, '1', 4, 5},
    {"fiverows", true, '8', 4, 5},  {"wide", false, '1', 100, 3},
};
INSTANTIATE_TEST_SUITE_P(Cases, VhdlRom, testing::ValuesIn(cases), printcase);

// The project's sample image through both tools in both modes: simulation
// against the raw files, and synthesis of every kind of file.
class VhdlSample : public Vhdl, public testing::WithParamInterface<Case> {};

TEST_P(VhdlSample, SimulatesAndSynthesises) {
  SKIP_WITHOUT("ghdl");
  const Case& c = GetParam();
  ASSERT_EQ(
      launch({PIXROM_DRAWSAMPLE, {"drawsample", ".", "64", "48"}, dir}).status,
      0);
  const std::string base = c.color ? "muestracolor" : "muestra";
  const std::string raw = readfile(dir + "/" + base + ".raw");
  ASSERT_EQ(tool(c.color ? pixeltriad : pixmono,
                 {std::string(1, c.mode), "64", "48", base})
                .status,
            0);
  for (const Rom& rom : romsof(c.color, c.mode, base)) {
    simulate(rom, expecteddump(raw, c.color ? 3 : 1, rom, 64, 48),
             rom.rowrom ? 64 : 8);
    synthesise(rom);
  }
}

const Case samples[] = {{"sample", false, '1', 64, 48},
                        {"sample", false, '8', 64, 48},
                        {"sample", true, '1', 64, 48},
                        {"sample", true, '8', 64, 48}};
INSTANTIATE_TEST_SUITE_P(Sample, VhdlSample, testing::ValuesIn(samples),
                         printcase);

// Reads a plain PGM or PPM as its width, height and samples.
struct Pnm {
  int width = 0, height = 0, planes = 0;
  std::vector<int> values;
};

Pnm readpnm(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  int maxval = 0;
  Pnm p;
  in >> magic >> p.width >> p.height >> maxval;
  p.planes = magic == "P3" ? 3 : 1;
  for (int v; in >> v;) p.values.push_back(v);
  return p;
}

class VhdlPreview : public Vhdl, public testing::WithParamInterface<Case> {};

// The preview rebuilds the image from the simulated ROM alone; it must be
// the input, thresholded at 128 for one-bit ROMs.
TEST_P(VhdlPreview, ShowsTheInputImage) {
  SKIP_WITHOUT("ghdl");
  const Case& c = GetParam();
  ASSERT_EQ(
      launch({PIXROM_DRAWSAMPLE, {"drawsample", ".", "40", "30"}, dir}).status,
      0);
  const std::string base = c.color ? "muestracolor" : "muestra";
  ASSERT_EQ(tool(c.color ? pixeltriad : pixmono,
                 {std::string(1, c.mode), "40", "30", base})
                .status,
            0);
  std::vector<std::string> args = {"romview.sh",
                                   c.color ? "out.ppm" : "out.pgm"};
  for (const Rom& rom : romsof(c.color, c.mode, base)) args.push_back(rom.file);
  Outcome o = launch({PIXROM_EXAMPLES_DIR "/romview.sh", args, dir});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  Pnm p = readpnm(readfile(dir + "/" + args[1]));
  EXPECT_EQ(p.width, 40);
  EXPECT_EQ(p.height, 30);
  EXPECT_EQ(p.planes, c.color ? 3 : 1);
  const std::string raw = readfile(dir + "/" + base + ".raw");
  ASSERT_EQ(p.values.size(), raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    int sample = uint8_t(raw[i]);
    int want = c.mode == '1' ? (sample >= 128 ? 255 : 0) : sample;
    ASSERT_EQ(p.values[i], want) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sample, VhdlPreview, testing::ValuesIn(samples),
                         printcase);

}  // namespace
