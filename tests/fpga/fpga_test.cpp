// The VGA example designs: one whole frame simulated in GHDL and rebuilt
// from the syncs and colour pins must be the input picture, scaled and
// centred; each design must route on the iCE40 boards at the pixel clock
// with its ROMs in block RAM, and map its ROMs onto the Artix-7's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string vga = PIXROM_EXAMPLES_DIR "/vga";

struct Design {
  const char* variant;  // mono or color
  int columns, rows;    // the picture as drawn; odd sizes centre it
};

class Fpga : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchdir();
    setenv("PIXROM_BIN", PIXROM_BIN_DIR, 1);
  }
  void TearDown() override { keepordelete(dir); }

  Outcome sh(const std::string& command) {
    return launch({"/bin/bash", {"bash", "-c", command}, dir});
  }
  // Draws the sample picture at the design's size.
  std::string draw(const Design& d) {
    EXPECT_EQ(launch({PIXROM_DRAWSAMPLE,
                      {"drawsample", dir, std::to_string(d.columns),
                       std::to_string(d.rows)},
                      dir})
                  .status,
              0);
    return std::string(d.variant) == "mono" ? "muestra.png"
                                            : "muestracolor.png";
  }
  // Runs the flow script and returns its report.
  Outcome flow(const char* board, const Design& d) {
    const std::string picture = draw(d);
    return sh(vga + "/flow.sh " + board + " " + d.variant + " " + picture +
              " '' " + board + d.variant);
  }

  std::string dir;
};

// The number after `label` in a flow report, or -1.
double field(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::atof(report.c_str() + at + label.size());
}

// The frame a monitor must show: the picture at the largest whole scale
// that fits 640 x 480, centred, black around it; 4 bits a colour.
std::vector<int> expectedframe(const std::string& raw, bool mono, int columns,
                               int rows) {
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

TEST_F(Fpga, ASimulatedFrameIsThePicture) {
  SKIP_WITHOUT("ghdl");
  const Design designs[] = {{"mono", 64, 40}, {"color", 37, 21}};
  for (const Design& d : designs) {
    SCOPED_TRACE(d.variant);
    const bool mono = std::string(d.variant) == "mono";
    const std::string picture = draw(d);
    const std::string c = std::to_string(d.columns), r = std::to_string(d.rows);
    const std::string roms =
        mono ? "rom1b_imagen.vhd"
             : "romred8b_imagen.vhd romgreen8b_imagen.vhd romblue8b_imagen.vhd";
    Outcome o = sh(std::string(PIXROM_BIN_DIR) + "/pixraw " +
                   (mono ? "-d " : "-c ") + picture + " -o imagen && " +
                   PIXROM_BIN_DIR + (mono ? "/pixmono 1 " : "/pixeltriad 8 ") +
                   c + " " + r + " imagen && ghdl -a --std=08 " + roms + " " +
                   vga + "/vga_timing.vhd " + vga + "/vga_scan.vhd " + vga +
                   "/vga_" + d.variant + ".vhd " + vga +
                   "/vga_capture_tb.vhd && ghdl -e --std=08 vga_capture_tb && "
                   "ghdl -r --std=08 vga_capture_tb -gCOLUMNS=" +
                   c + " -gROWS=" + r + " -gOUTFILE=frame.ppm");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    std::istringstream ppm(readfile(dir + "/frame.ppm"));
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    ppm >> magic >> w >> h >> maxval;
    ASSERT_EQ(magic + " " + std::to_string(w) + "x" + std::to_string(h),
              "P3 640x480");
    const std::vector<int> want =
        expectedframe(readfile(dir + "/imagen.raw"), mono, d.columns, d.rows);
    int differ = 0, first = -1;
    for (size_t i = 0; i < want.size(); ++i) {
      int v = -1;
      ppm >> v;
      if (v != want[i] && differ++ == 0) first = int(i / 3);
    }
    EXPECT_EQ(differ, 0) << "first differing pixel: x " << first % 640 << ", y "
                         << first / 640;
  }
}

// The ROM's blocks on an iCE40 (4 Kbit each, 256 x 16 or 512 x 8 words):
// a row ROM is as many blocks wide as it has 16-bit slices, a pixel ROM as
// many 512-word blocks deep, and a colour design has three.
int iceblocks(const Design& d) {
  if (std::string(d.variant) == "mono") {
    return (d.columns + 15) / 16 * ((d.rows + 255) / 256);
  }
  return 3 * ((d.columns * d.rows + 511) / 512);
}

TEST_F(Fpga, TheIce40DesignsRouteAtThePixelClockWithTheirRomsInBlockRam) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("nextpnr-ice40");
  SKIP_WITHOUT("icepack");
  SKIP_WITHOUT("ghdl");
  const Design designs[] = {{"mono", 64, 48}, {"color", 40, 30}};
  for (const char* board : {"icebreaker", "hx8k"}) {
    for (const Design& d : designs) {
      SCOPED_TRACE(std::string(board) + " " + d.variant);
      Outcome o = flow(board, d);
      ASSERT_EQ(o.status, 0) << o.out << o.err;
      EXPECT_GE(field(o.out, "Fmax: "), 25.175) << o.out;
      EXPECT_EQ(field(o.out, "Bloques de RAM: "), iceblocks(d)) << o.out;
      EXPECT_GT(readfile(dir + "/" + board + d.variant + "/top.bin").size(),
                100000u);
    }
  }
}

TEST_F(Fpga, TheBasys3DesignsMapTheirRomsOntoBlockRam) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("ghdl");
  const Design designs[] = {{"mono", 64, 48}, {"color", 40, 30}};
  for (const Design& d : designs) {
    SCOPED_TRACE(d.variant);
    Outcome o = flow("basys3", d);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const int roms = std::string(d.variant) == "mono" ? 1 : 3;
    EXPECT_GE(field(o.out, "o medio RAMB36E1): "), roms) << o.out;
    const std::string stat =
        readfile(dir + "/basys3" + d.variant + "/stat.txt");
    EXPECT_EQ(stat.find("RAM32M"), std::string::npos) << "ROM in LUT RAM";
    EXPECT_EQ(stat.find("RAM64M"), std::string::npos) << "ROM in LUT RAM";
  }
}

}  // namespace
