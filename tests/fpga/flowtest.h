// What the VGA flow's tests share: a bash run with a deadline and a file
// size limit, a generic's bits in a VHDL source, the numbers of a flow
// report, and the frame the routed iCE40 bitstream shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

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
