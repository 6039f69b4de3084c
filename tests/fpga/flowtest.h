// What the VGA flow's tests share: a bash run with a deadline and a file
// size limit, a generic's bits in a VHDL source, the numbers of a flow
// report, the frame the routed iCE40 bitstream shows and the frame a
// monitor must show of a raw picture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace flowtest {

inline const std::string vga = PIXROM_EXAMPLES_DIR "/vga";

// COMMAND under bash in DIR: it ends within its seconds, all it started
// with it (timeout signals its whole process group), and every file it
// writes stays well under 256 MiB (the largest, a netlist or a frame, a
// few MiB): a run gone wrong stops there.
inline Outcome bash(const std::string& dir, const std::string& command,
                    int seconds) {
  Launch l{
      "/usr/bin/timeout",
      {"timeout", "-k", "5", std::to_string(seconds), "bash", "-c", command},
      dir};
  l.fsizelimit = rlim_t{256} << 20;
  return launch(l);
}

// The value of a VHDL generic's bit-string, NAME => "0101", in source;
// -1 when there is none.
inline int bitsvalue(const std::string& source, const std::string& name) {
  std::smatch m;
  const std::regex re(name + " => \"([01]+)\"");
  if (!std::regex_search(source, m, re)) return -1;
  return std::stoi(m[1].str(), nullptr, 2);
}

// The number after `label` in a flow report, or -1.
inline double field(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::atof(report.c_str() + at + label.size());
}

// The routed bitstream in DIR/FOLDER as a netlist (icebox_vlog with the
// board's pin file), the PLL replaced by a wire from the clock pin,
// simulated for one frame with Yosys's iCE40 cell models; returns the
// frame.ppm it leaves in the folder.
inline std::string netlistframe(const std::string& dir,
                                const std::string& folder,
                                const std::string& pins) {
  const std::string yosys = findprogram("yosys");
  const std::string cells =
      yosys.substr(0, yosys.rfind("/bin/")) + "/share/yosys/ice40/cells_sim.v";
  Outcome o = bash(
      dir,
      "cd " + folder + " && icebox_vlog -p " + vga + "/" + pins +
          " -n top top.asc | awk '"
          "/^SB_PLL40_(PAD|CORE) #\\($/ { pll = 1 }\n"
          "pll && /\\.PLLOUTGLOBAL\\(/ { net = $0; sub(/.*\\(/, \"\", net);"
          " sub(/\\).*/, \"\", net) }\n"
          "pll { if ($0 == \");\") { pll = 0; print \"assign \" net \" = "
          "CLK;\" } next }\n"
          "{ print }' >netlist.v && iverilog -g2012 "
          "-DNO_ICE40_DEFAULT_ASSIGNMENTS -o netlist.vvp -s "
          "netlist_capture_tb " +
          cells + " netlist.v " + PIXROM_TESTS_DIR +
          "/fpga/netlist_capture_tb.v && vvp -n netlist.vvp",
      600);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out.find("FALLO"), std::string::npos) << o.out;
  return readfile(dir + "/" + folder + "/frame.ppm");
}

// The frame a monitor must show of a raw picture (one sample a pixel for
// mono, 1 from 128 up; three for colour, their top 4 bits): the picture at
// the largest whole scale that fits 640 x 480, centred, black around it.
inline std::vector<int> expectedframe(const std::string& raw, bool mono,
                                      int columns, int rows) {
  const int s = std::min(640 / columns, 480 / rows);
  const int x0 = (640 - columns * s) / 2, y0 = (480 - rows * s) / 2;
  std::vector<int> frame(640 * 480 * 3, 0);
  for (int y = 0; y < rows * s; ++y) {
    for (int x = 0; x < columns * s; ++x) {
      const size_t pixel = size_t(y / s) * columns + x / s;
      for (int k = 0; k < 3; ++k) {
        const int v = uint8_t(raw[mono ? pixel : 3 * pixel + k]);
        frame[((y0 + y) * 640 + x0 + x) * 3 + k] =
            mono ? (v >= 128 ? 15 : 0) : v >> 4;
      }
    }
  }
  return frame;
}

// Empty when the captured plain PPM is the frame of the raw picture;
// otherwise how many values differ and where the first is.
inline std::string framediff(const std::string& ppmtext, const std::string& raw,
                             bool mono, int columns, int rows) {
  std::istringstream ppm(ppmtext);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  ppm >> magic >> w >> h >> maxval;
  if (magic != "P3" || w != 640 || h != 480 || maxval != 15) {
    return "not a 640 x 480 plain PPM: " + ppmtext.substr(0, 40);
  }
  const std::vector<int> want = expectedframe(raw, mono, columns, rows);
  int differ = 0, first = -1;
  for (size_t i = 0; i < want.size(); ++i) {
    int v = -1;
    ppm >> v;
    if (v != want[i] && differ++ == 0) first = int(i / 3);
  }
  if (differ == 0) return "";
  return std::to_string(differ) + " values differ, the first at x " +
         std::to_string(first % 640) + ", y " + std::to_string(first / 640);
}

// A scratch folder a test, PIXROM_BIN the build's tools, and the flow's
// runs in that folder.
class Flow : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchdir();
    setenv("PIXROM_BIN", PIXROM_BIN_DIR, 1);
  }
  void TearDown() override { keepordelete(dir); }
  // The test binary's own deadline bounds a run that has none shorter.
  Outcome sh(const std::string& command, int seconds = 900) {
    return bash(dir, command, seconds);
  }

  std::string dir;
};

}  // namespace flowtest
