// pixmem's Verilog module in Yosys: it must become block RAM on the iCE40
// (SB_RAM40_4K) and on the Artix-7 (RAMB18E1 or RAMB36E1), and Yosys must
// take about as long as for the same contents through $readmemh.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;

struct Target {
  const char* synth;  // the Yosys command
  const char* cells;  // the block RAM cells of its statistics
};

const Target targets[] = {
    {"synth_ice40", "SB_RAM40_4K"},
    {"synth_xilinx", "RAMB18E1|RAMB36E1"},
};

// User and system seconds of the children waited for so far: Yosys alone
// runs between two calls around a synthesis.
double childseconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

class PixmemYosys : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT("yosys");
    dir = scratchdir();
  }
  void TearDown() override {
    if (!dir.empty()) keepordelete(dir);
  }

  Outcome run(const std::string& exe, std::vector<std::string> args,
              int seconds) {
    args.insert(args.begin(), exe);
    Running r = start({exe, args, dir});
    return finishwithin(r, seconds);
  }

  // Yosys's processor seconds for a source, and the block RAM cells it
  // used. Processor time, not the clock's: on a loaded machine a run waits
  // for a core, and those waits fall on either source by chance.
  double synth(const std::string& source, const std::string& top,
               const Target& t, int& blocks) {
    const double begin = childseconds();
    Outcome o = run(findprogram("yosys"),
                    {"-q", "-p",
                     "read_verilog " + source + "; " + t.synth + " -top " +
                         top + "; tee -o stat.txt stat"},
                    600);
    const double seconds = childseconds() - begin;
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    blocks = 0;
    const std::string stat = readfile(dir + "/stat.txt");
    const std::regex cell(std::string("(") + t.cells + ")\\s+([0-9]+)");
    for (std::sregex_iterator m(stat.begin(), stat.end(), cell), end; m != end;
         ++m) {
      blocks += std::stoi((*m)[2]);
    }
    return seconds;
  }

  std::string dir;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A 64 x 64 grey picture of noise, 4096 words of 8 bits: eight blocks of
// the iCE40, one RAMB36 of the Artix-7. Three runs of each source,
// alternating, and their medians compared, in processor time. The module
// takes 1.0 to 1.25 times the $readmemh time (the aim is 1.5); a module of
// one initial assignment a word takes 2.7 times on the iCE40 and 2.2 on
// the Artix-7. The bound of 2 lies between: a loaded machine stretches
// one median against the other by far less than that, and such a layout
// still fails it.
TEST_F(PixmemYosys, TheModuleBecomesBlockRamAsFastAsReadmemh) {
  std::string raw;
  unsigned seed = 7;
  for (int i = 0; i < 64 * 64; ++i) {
    seed = seed * 1103515245u + 12345u;
    raw += char(seed >> 16);
  }
  writefile(dir + "/img.raw", raw);
  ASSERT_EQ(run(pixmem, {"v", "8", "64", "64", "img"}, 60).status, 0);
  ASSERT_EQ(run(pixmem, {"mem", "8", "64", "64", "img"}, 60).status, 0);
  // The same ports and read, its words from the mem file.
  writefile(dir + "/readmem.v",
            "module rom8b_img (\n"
            "  input wire Clk,\n"
            "  input wire [11:0] Addr,\n"
            "  output reg [7:0] Dout\n"
            ");\n"
            "  reg [7:0] mem [0:4095];\n"
            "  initial $readmemh(\"rom8b_img.mem\", mem);\n"
            "  always @(posedge Clk) Dout <= mem[Addr];\n"
            "endmodule\n");
  for (const Target& t : targets) {
    SCOPED_TRACE(t.synth);
    std::vector<double> module, readmem;
    int moduleblocks = 0, readmemblocks = 0;
    for (int i = 0; i < 3; ++i) {
      module.push_back(synth("rom8b_img.v", "rom8b_img", t, moduleblocks));
      readmem.push_back(synth("readmem.v", "rom8b_img", t, readmemblocks));
    }
    EXPECT_GT(moduleblocks, 0) << "no block RAM";
    EXPECT_EQ(moduleblocks, readmemblocks);
    const double m = median(module), r = median(readmem);
    std::printf("%s: module %.2f s, $readmemh %.2f s, ratio %.2f, %d blocks\n",
                t.synth, m, r, m / r, moduleblocks);
    EXPECT_LE(m, 2.0 * r);
  }
}

}  // namespace
