// The flash design on both iCE40 boards: flow.sh --flash routes it above
// the pixel clock, and the routed bitstream, rebuilt as a netlist by
// icebox_vlog and simulated with the board's flash chip modelled and
// loaded with the image, shows the picture in every pixel of the frame,
// centred on black; another image in the model's flash shows with the
// same bitstream, and an erased flash shows the test bars.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "flowtest.h"
#include "harness.h"

namespace {

using flowtest::field;
using flowtest::vga;

// The screen: 640 x 480 levels of 0 to 15 a channel.
using Frame = std::vector<int>;

Frame readppm(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  int w = 0, h = 0, top = 0;
  in >> magic >> w >> h >> top;
  Frame f;
  if (magic != "P3" || w != 640 || h != 480 || top != 15) return f;
  int v;
  while (in >> v) f.push_back(v);
  return f;
}

// What the screen must show: the picture from the raw files that pixraw
// wrote (a grey sample's top bit, a palette entry's or a colour's top 4
// bits), each pixel `scale` times across and down, centred, black around.
Frame expected(const std::string& raw, const std::string& palette, int bits,
               int columns, int rows) {
  const int scale = bits == 12 ? 2 : 1;
  const int left = (640 - columns * scale) / 2, top = (480 - rows * scale) / 2;
  Frame f(640 * 480 * 3, 0);
  for (int y = 0; y < rows * scale; ++y) {
    for (int x = 0; x < columns * scale; ++x) {
      const size_t i = size_t(y / scale) * columns + x / scale;
      int* p = &f[(size_t(top + y) * 640 + left + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const auto at = [](const std::string& s, size_t k) {
          return int(static_cast<unsigned char>(s[k]));
        };
        if (bits == 12) {
          p[c] = at(raw, 3 * i + c) >> 4;
        } else if (bits == 1) {
          p[c] = at(raw, i) >= 128 ? 15 : 0;
        } else {
          p[c] = at(palette, 3 * size_t(at(raw, i)) + c) >> 4;
        }
      }
    }
  }
  return f;
}

// "" when the frames agree, else how many pixels differ and the first.
std::string pixeldiff(const Frame& got, const Frame& want) {
  if (got.size() != want.size()) {
    return "el cuadro tiene " + std::to_string(got.size()) + " valores";
  }
  int bad = 0, first = -1;
  for (size_t i = 0; i < got.size(); i += 3) {
    if (got[i] != want[i] || got[i + 1] != want[i + 1] ||
        got[i + 2] != want[i + 2]) {
      if (bad++ == 0) first = int(i / 3);
    }
  }
  if (bad == 0) return "";
  return std::to_string(bad) + " pixeles distintos, el primero en (" +
         std::to_string(first % 640) + ", " + std::to_string(first / 640) + ")";
}

class Flash : public flowtest::Flow {
 protected:
  void SetUp() override {
    Flow::SetUp();
    for (const char* p : {"yosys", "nextpnr-ice40", "icepack", "icebox_vlog",
                          "iverilog", "ghdl"}) {
      if (findprogram(p).empty()) GTEST_SKIP() << p << " is not on PATH";
    }
  }
  // A PNM of repeatable noise, grey or colour.
  std::string draw(const std::string& name, int columns, int rows, bool colour,
                   unsigned seed) {
    std::string pnm = std::string(colour ? "P6" : "P5") + "\n" +
                      std::to_string(columns) + " " + std::to_string(rows) +
                      "\n255\n";
    for (int i = 0; i < columns * rows * (colour ? 3 : 1); ++i) {
      seed = seed * 1103515245u + 12345u;
      pnm += char(seed >> 16);
    }
    writefile(dir + "/" + name, pnm);
    return name;
  }
  // The netlist of FOLDER's routed design, the PLL a wire from the clock
  // pin, compiled once with the bench and the board's flash model.
  void netlist(const std::string& folder, bool quad) {
    const std::string yosys = findprogram("yosys");
    const std::string cells = yosys.substr(0, yosys.rfind("/bin/")) +
                              "/share/yosys/ice40/cells_sim.v";
    Outcome o =
        sh("cd " + folder +
               " && icebox_vlog -p pins.pcf -n top top.asc | awk '"
               "/^ *SB_PLL40_(PAD|CORE) #\\($/ { pll = 1 }\n"
               "pll && /\\.PLLOUTGLOBAL\\(/ { net = $0;"
               " sub(/.*\\.PLLOUTGLOBAL\\(/, \"\", net); sub(/\\).*/, \"\", "
               "net) }\n"
               "pll { if ($0 ~ /\\);$/) { pll = 0; print \"assign \" net \" = "
               "CLK;\" } next }\n"
               "{ print }' >netlist.v && iverilog -g2005 "
               "-DNO_ICE40_DEFAULT_ASSIGNMENTS -Pflash_capture_tb.QUAD=" +
               std::string(quad ? "1" : "0") +
               " -o netlist.vvp -s flash_capture_tb " + cells + " netlist.v " +
               vga + "/flash_model.v " + PIXROM_TESTS_DIR +
               "/fpga/flash_capture_tb.v",
           300);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
  }
  // One frame for each image (a path in the scratch folder, "" for an
  // erased flash), all simulated at once, each in a folder of its own.
  std::vector<Frame> frames(const std::string& folder,
                            const std::vector<std::string>& images) {
    std::string command;
    for (size_t k = 0; k < images.size(); ++k) {
      const std::string sub = folder + "/sim" + std::to_string(k);
      const std::string flash =
          images[k].empty() ? "" : " +flash=" + dir + "/" + images[k];
      command += "mkdir -p " + sub + " && (cd " + sub + " && vvp -n ../" +
                 "netlist.vvp" + flash + " >vvp.log 2>&1; echo $? >status) & ";
    }
    Outcome o = sh(command + "wait", 900);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    std::vector<Frame> out;
    for (size_t k = 0; k < images.size(); ++k) {
      const std::string sub = dir + "/" + folder + "/sim" + std::to_string(k);
      const std::string log = readfile(sub + "/vvp.log");
      EXPECT_EQ(log.find("FALLO"), std::string::npos) << images[k] << log;
      EXPECT_NE(log.find("cuadro capturado"), std::string::npos) << log;
      out.push_back(readppm(readfile(sub + "/frame.ppm")));
    }
    return out;
  }
  // The flow's frame of FOLDER's own picture.
  Frame picture(const std::string& folder, int bits, int columns, int rows) {
    const std::string at = dir + "/" + folder + "/";
    return expected(
        readfile(at + "imagen.raw"),
        bits == 2 || bits == 4 ? readfile(at + "imagen_paleta.raw") : "", bits,
        columns, rows);
  }
};

// The main mode at the whole screen, fitted from a larger photo, and then
// a colour picture of 320 x 240 shown twice as large through the same
// bitstream: the header alone says what the flash holds.
TEST_F(Flash, TheIcebreakerShowsSixteenColoursAndThenColourFromItsFlash) {
  draw("foto.ppm", 800, 600, true, 7);
  Outcome o = sh(vga +
                 "/flow.sh --flash icebreaker paleta foto.ppm "
                 "--carpeta ib");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("La imagen de 800 x 600 no cabe en el modo paleta de "
                       "la flash, que muestra hasta 640 x 480: se reduce a "
                       "640 x 480"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Bits por reloj de pixel: 4 necesarios, 4 de la flash "
                       "(lectura quad, 0xEB)"),
            std::string::npos);
  EXPECT_NE(o.out.find("  iceprog -o 1M " + dir + "/ib/imagen.bin\n"),
            std::string::npos)
      << o.out;
  // The pixel clock, which is the flash's clock, with a fifth to spare.
  EXPECT_GE(field(o.out, "Fmax: "), 1.2 * 25.125) << o.out;
  EXPECT_EQ(field(o.out, "Bloques de RAM: "), 4) << o.out;
  // The colour picture's image, from a raw file of the test's own.
  draw("color.ppm", 320, 240, true, 99);
  std::string rgb = readfile(dir + "/color.ppm");
  rgb = rgb.substr(rgb.size() - 320 * 240 * 3);
  writefile(dir + "/color.raw", rgb);
  ASSERT_EQ(sh(PIXROM_BIN_DIR "/pixmem bin rgb444 320 240 color").status, 0);
  netlist("ib", true);
  const std::vector<Frame> f = frames("ib", {"ib/imagen.bin", "color.bin"});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(pixeldiff(f[0], picture("ib", 4, 640, 480)), "");
  EXPECT_EQ(pixeldiff(f[1], expected(rgb, "", 12, 320, 240)), "");
}

// Four colours at the whole screen; the next picture made by
// flashimage.sh without synthesis, of an odd size and so centred with a
// border of black; a mono image; and an erased flash, which shows the
// bars of the colours of 3 bits, 64 columns each.
TEST_F(Flash, TheHx8kShowsFourColoursMonoAndTheBarsFromItsFlash) {
  draw("foto.ppm", 640, 480, true, 5);
  Outcome o = sh(vga + "/flow.sh --flash hx8k paleta foto.ppm --carpeta hx");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Bits por reloj de pixel: 2 necesarios, 2 de la flash "
                       "(lectura dual, 0x3B"),
            std::string::npos)
      << o.out;
  EXPECT_GE(field(o.out, "Fmax: "), 1.2 * 25.125) << o.out;
  netlist("hx", false);
  // The first picture's files, before the next picture replaces them.
  const Frame first = picture("hx", 2, 640, 480);
  ASSERT_EQ(sh("cp hx/imagen.bin first.bin").status, 0);
  draw("otra.ppm", 301, 157, true, 11);
  o = sh(vga + "/flashimage.sh otra.ppm hx");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "Imagen: 301 x 157, paleta de 4 colores; " + dir +
                       "/hx/imagen.bin\nGrabarla: iceprog -o 1M " + dir +
                       "/hx/imagen.bin\n");
  const Frame second = picture("hx", 2, 301, 157);
  draw("mono.pgm", 77, 33, false, 3);
  std::string grey = readfile(dir + "/mono.pgm");
  grey = grey.substr(grey.size() - 77 * 33);
  writefile(dir + "/mono.raw", grey);
  ASSERT_EQ(sh(PIXROM_BIN_DIR "/pixmem bin 1 77 33 mono").status, 0);
  const std::vector<Frame> f =
      frames("hx", {"first.bin", "hx/imagen.bin", "mono.bin", ""});
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(pixeldiff(f[0], first), "");
  EXPECT_EQ(pixeldiff(f[1], second), "");
  EXPECT_EQ(pixeldiff(f[2], expected(grey, "", 1, 77, 33)), "");
  Frame bars(640 * 480 * 3);
  for (size_t p = 0; p < 640 * 480; ++p) {
    const int bar = int(p % 640) / 64 % 8;
    for (int c = 0; c < 3; ++c) bars[3 * p + c] = (bar >> c & 1) ? 15 : 0;
  }
  EXPECT_EQ(pixeldiff(f[3], bars), "");
}

// A size past the mode's screen is refused with the limit.
TEST_F(Flash, ASizePastTheModeIsRefused) {
  draw("p.ppm", 4, 4, true, 1);
  Outcome o =
      sh(vga + "/flow.sh --flash icebreaker color p.ppm --tamano 321x240");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "Error: 321x240 no cabe en el modo color de la flash, que "
            "muestra hasta 320 x 240\n");
}

}  // namespace
