// The VGA example designs: one whole frame simulated in GHDL and rebuilt
// from the syncs and colour pins must be the input picture, scaled and
// centred, on the pixel clock and through the Basys 3's 100 MHz wrapper;
// the clocks must be ones a monitor takes; the flow must refuse what cannot
// work before it synthesises, in words; each design must route on the
// iCE40 boards at the pixel clock with its ROMs in block RAM, and the
// bitstream itself, rebuilt as a netlist, must show the picture; the
// Basys 3 designs must map onto the Artix-7's block RAM, and the Vivado
// scripts and constraints must read as Tcl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string vga = PIXROM_EXAMPLES_DIR "/vga";
const std::string flowsh = vga + "/flow.sh";

struct Design {
  const char* variant;  // mono or color
  int columns, rows;    // the picture as drawn; odd sizes centre it
};

bool ismono(const Design& d) { return std::string(d.variant) == "mono"; }

class Fpga : public testing::Test {
 public:
  void SetUp() override {
    dir = scratchdir();
    setenv("PIXROM_BIN", PIXROM_BIN_DIR, 1);
  }
  void TearDown() override { keepordelete(dir); }

  // Every file a run writes stays well under 256 MiB (the largest, a
  // netlist or a frame, a few MiB): a run gone wrong stops there.
  Outcome sh(const std::string& command) {
    Launch l{"/bin/bash", {"bash", "-c", command}, dir};
    l.fsizelimit = rlim_t{256} << 20;
    return launch(l);
  }
  // Writes a picture of the design's size as a PNM of repeatable noise,
  // which any size can be, and returns its name.
  std::string draw(const Design& d) {
    const int planes = ismono(d) ? 1 : 3;
    std::string pnm = std::string(ismono(d) ? "P5" : "P6") + "\n" +
                      std::to_string(d.columns) + " " + std::to_string(d.rows) +
                      "\n255\n";
    unsigned seed = 12345;
    for (int i = 0; i < d.columns * d.rows * planes; ++i) {
      seed = seed * 1103515245u + 12345u;
      pnm += char(seed >> 16);
    }
    const std::string name = std::string("p") + d.variant +
                             std::to_string(d.columns) + "x" +
                             std::to_string(d.rows) + ".pnm";
    writefile(dir + "/" + name, pnm);
    return name;
  }
  // Runs the flow script into FOLDER board+variant and returns its report.
  Outcome flow(const char* board, const Design& d,
               const std::string& options = "") {
    return sh(flowsh + " " + options + " " + board + " " + d.variant + " " +
              draw(d) + " '' " + board + d.variant);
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

// Empty when the captured frame (a plain PPM, levels 0 to 15) is the
// picture of the raw file; otherwise what differs.
std::string framediff(const std::string& ppmtext, const std::string& raw,
                      const Design& d) {
  std::istringstream ppm(ppmtext);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  ppm >> magic >> w >> h >> maxval;
  if (magic != "P3" || w != 640 || h != 480 || maxval != 15) {
    return "not a 640 x 480 plain PPM: " + ppmtext.substr(0, 40);
  }
  const std::vector<int> want =
      expectedframe(raw, ismono(d), d.columns, d.rows);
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

// The RTL on a 25 MHz pixel clock (clocks 1), and the Basys 3's wrapper on
// its 100 MHz clock (clocks 4): whatever the wrapper's enable does, the
// bench looks at the pins once every 4 clocks, as a 25 MHz monitor would.
TEST_F(Fpga, ASimulatedFrameIsThePicture) {
  SKIP_WITHOUT("ghdl");
  struct Run {
    Design d;
    int clocks;
  };
  const Run runs[] = {{{"mono", 64, 40}, 1},
                      {{"color", 37, 21}, 1},
                      {{"mono", 64, 40}, 4},
                      {{"color", 37, 21}, 4}};
  for (const Run& run : runs) {
    const Design& d = run.d;
    SCOPED_TRACE(std::string(d.variant) + " " + std::to_string(run.clocks));
    const bool mono = ismono(d);
    const std::string picture = draw(d);
    const std::string c = std::to_string(d.columns), r = std::to_string(d.rows);
    const std::string roms =
        mono ? "rom1b_imagen.vhd"
             : "romred8b_imagen.vhd romgreen8b_imagen.vhd romblue8b_imagen.vhd";
    Outcome o =
        sh("rm -f work-obj08.cf && " + std::string(PIXROM_BIN_DIR) +
           "/pixraw " + (mono ? "-d " : "-c ") + picture + " -o imagen && " +
           PIXROM_BIN_DIR + (mono ? "/pixmono 1 " : "/pixeltriad 8 ") + c +
           " " + r + " imagen && ghdl -a --std=08 " + roms + " " + vga +
           "/vga_pkg.vhd " + vga + "/vga_timing.vhd " + vga + "/vga_scan.vhd " +
           vga + "/vga_" + d.variant + ".vhd " + vga + "/basys3.vhd " + vga +
           "/vga_capture_tb.vhd && ghdl -e --std=08 vga_capture_tb && "
           "ghdl -r --std=08 vga_capture_tb -gCOLUMNS=" +
           c + " -gROWS=" + r + " -gCLOCKS=" + std::to_string(run.clocks) +
           " -gOUTFILE=frame.ppm");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(framediff(readfile(dir + "/frame.ppm"),
                        readfile(dir + "/imagen.raw"), d),
              "");
  }
}

// The pixel clock that each board's sources give, from their own numbers:
// the iCE40 PLL's 12 MHz x (DIVF + 1) / (2^DIVQ x (DIVR + 1)), the Basys 3's
// 100 MHz over the clocks of its enable. 640 x 480 at 60 Hz wants 25.175
// MHz; monitors take 25.0 to 25.35.
int bitsvalue(const std::string& source, const std::string& name) {
  std::smatch m;
  const std::regex re(name + " => \"([01]+)\"");
  if (!std::regex_search(source, m, re)) return -1;
  return std::stoi(m[1].str(), nullptr, 2);
}

TEST_F(Fpga, ThePixelClocksAreOnesAMonitorTakes) {
  const std::string pll = readfile(vga + "/ice40_pll.vhd");
  const int divr = bitsvalue(pll, "DIVR"), divf = bitsvalue(pll, "DIVF"),
            divq = bitsvalue(pll, "DIVQ");
  ASSERT_GE(divr, 0);
  ASSERT_GE(divf, 0);
  ASSERT_GE(divq, 0);
  const double ice40 = 12.0 * (divf + 1) / (std::pow(2, divq) * (divr + 1));
  EXPECT_GE(ice40, 25.0);
  EXPECT_LE(ice40, 25.35);

  std::smatch m;
  const std::string basys3 = readfile(vga + "/basys3.vhd");
  ASSERT_TRUE(std::regex_search(
      basys3, m, std::regex("constant DIVIDE : positive := ([0-9]+);")));
  const double enable = 100.0 / std::stoi(m[1].str());
  EXPECT_GE(enable, 25.0);
  EXPECT_LE(enable, 25.35);
}

// What cannot work is refused in words, with status 1, before anything is
// synthesised, and leaves no folder behind.
TEST_F(Fpga, TheFlowRefusesWhatCannotWorkBeforeItSynthesises) {
  const std::string mono = draw({"mono", 64, 48});
  const std::string screen = draw({"color", 800, 600});
  const std::string wide = draw({"mono", 512, 256});
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"icebreaker mono ausente.png ''",
       "Error: no existe la imagen: ausente.png"},
      {"icebreaker mono " + mono + " 256",
       "Error: tamano no valido: 256 (se espera COLxFIL"},
      {"basys3 mono " + mono + " 800x600",
       "Error: 800x600 no cabe en la pantalla de 640 x 480"},
      // The whole screen is a size the screen takes; the board's 30 blocks
      // then hold 341 x 256 at 4:3, 22 blocks of 16 columns by 256 rows.
      {"icebreaker mono " + mono + " 640x480",
       "Error: la imagen no cabe en la RAM de bloques de la placa "
       "icebreaker. El mayor tamano con la misma proporcion que cabe es "
       "341x256"},
      {"zx81 mono " + mono + " ''", "Uso: "},
      {"icebreaker sepia " + mono + " ''", "Uso: "},
      // 30 blocks of 16 one-bit columns: 480 columns, 240 rows at 2:1.
      {"icebreaker mono " + wide + " ''",
       "Error: la imagen no cabe en la RAM de bloques de la placa "
       "icebreaker. El mayor tamano con la misma proporcion que cabe es "
       "480x240"},
      // Fitted to the screen first; then three planes of 1024 4-bit words a
      // block, 10 blocks each on the HX8K: 10240 pixels, 116 x 87 at 4:3.
      {"hx8k color " + screen + " ''",
       "La imagen de 800 x 600 no cabe en la pantalla de 640 x 480: se reduce "
       "a 640 x 480"},
      {"hx8k color " + screen + " ''",
       "El mayor tamano con la misma proporcion que "
       "cabe es 116x87"},
      {"icebreaker color " + mono + " 320x240", "cabe es 116x87"},
      // On the Artix-7 a plane's 4-bit words pack into 18 Kbit blocks,
      // parity bits and all: 640 x 480 x 4 bits are 67 RAMB18 a plane.
      {"basys3 color " + screen + " 640x480",
       "bloques de RAM necesarios: 201 de 100 (RAMB18, 18 Kbit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = sh(flowsh + " " + c.args + " salida");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(sh("ls -d salida* 2>/dev/null").out, "");
  }
  for (const char* bin : {"/nonexistent", "."}) {
    SCOPED_TRACE(bin);
    setenv("PIXROM_BIN", bin, 1);
    Outcome o = sh(flowsh + " icebreaker mono " + mono);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("Error: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("PIXROM_BIN"), std::string::npos) << o.out;
  }
}

// The preview writes what the monitor shows; PIXROM_BIN may be relative; a
// run that fails later leaves the previous result whole, and one that
// succeeds replaces it.
TEST_F(Fpga, ThePreviewIsThePictureAndAFailedRunKeepsThePreviousOne) {
  SKIP_WITHOUT("ghdl");
  SKIP_WITHOUT("python3");
  const Design d{"color", 40, 30};
  const std::string picture = draw(d);
  Outcome o = sh("PIXROM_BIN=$(realpath --relative-to=. " +
                 std::string(PIXROM_BIN_DIR) + ") " + flowsh +
                 " --simular basys3 color " + picture + " '' vista");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Paso: ghdl-sim\n"), std::string::npos) << o.out;
  const std::string png = readfile(dir + "/vista/frame.png");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::string raw = readfile(dir + "/vista/imagen.raw");
  EXPECT_EQ(framediff(readfile(dir + "/vista/frame.ppm"), raw, d), "");

  // pixraw runs in the new folder, then the block check refuses the size.
  o = sh(flowsh + " --simular icebreaker color " + picture + " 320x240 vista");
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_EQ(readfile(dir + "/vista/frame.png"), png);
  EXPECT_EQ(readfile(dir + "/vista/imagen.raw"), raw);
  EXPECT_EQ(sh("ls -d vista?* 2>/dev/null").out, "");

  // A run that succeeds takes the folder's place and leaves nothing beside.
  writefile(dir + "/vista/anterior", "");
  o = sh(flowsh + " --simular basys3 color " + picture + " '' vista");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/vista/anterior"));
  EXPECT_EQ(readfile(dir + "/vista/imagen.raw"), raw);
  EXPECT_EQ(sh("ls -d vista?* 2>/dev/null").out, "");
}

// The ROM's blocks on an iCE40 (4 Kbit each, 256 x 16 or 512 x 8 words): a
// row ROM is as many blocks wide as it has 16-bit slices; each colour plane
// keeps the 4 bits the design shows, 1024 pixels a block.
int iceblocks(const Design& d) {
  if (ismono(d)) return (d.columns + 15) / 16 * ((d.rows + 255) / 256);
  return 3 * ((d.columns * d.rows + 1023) / 1024);
}

// The routed bitstream as a netlist (icebox_vlog), the PLL replaced by a
// wire from the clock pin, simulated for one frame with Yosys's iCE40 cell
// models.
std::string netlistframe(Fpga& t, const std::string& folder) {
  const std::string yosys = findprogram("yosys");
  const std::string cells =
      yosys.substr(0, yosys.rfind("/bin/")) + "/share/yosys/ice40/cells_sim.v";
  Outcome o = t.sh(
      "cd " + folder + " && icebox_vlog -p " + vga +
      "/icebreaker.pcf -n top top.asc | awk '"
      "/^SB_PLL40_(PAD|CORE) #\\($/ { pll = 1 }\n"
      "pll && /\\.PLLOUTGLOBAL\\(/ { net = $0; sub(/.*\\(/, \"\", net);"
      " sub(/\\).*/, \"\", net) }\n"
      "pll { if ($0 == \");\") { pll = 0; print \"assign \" net \" = CLK;\" }"
      " next }\n"
      "{ print }' >netlist.v && iverilog -g2012 -DNO_ICE40_DEFAULT_ASSIGNMENTS "
      "-o netlist.vvp "
      "-s netlist_capture_tb " +
      cells + " netlist.v " + PIXROM_TESTS_DIR +
      "/fpga/netlist_capture_tb.v && vvp -n netlist.vvp");
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out.find("FALLO"), std::string::npos) << o.out;
  return readfile(t.dir + "/" + folder + "/frame.ppm");
}

TEST_F(Fpga,
       TheIce40DesignsRouteAtThePixelClockAndTheBitstreamShowsThePicture) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("nextpnr-ice40");
  SKIP_WITHOUT("icepack");
  SKIP_WITHOUT("icebox_vlog");
  SKIP_WITHOUT("iverilog");
  SKIP_WITHOUT("ghdl");
  // One pixel wide or tall: no zero-width signal may reach Yosys.
  const Design designs[] = {{"mono", 64, 48}, {"color", 40, 30},
                            {"mono", 2, 1},   {"mono", 1, 2},
                            {"color", 1, 1},  {"color", 1, 2}};
  for (const char* board : {"icebreaker", "hx8k"}) {
    for (const Design& d : designs) {
      const bool small = d.columns * d.rows < 3;
      if (small && std::string(board) == "hx8k") continue;
      SCOPED_TRACE(std::string(board) + " " + d.variant + " " +
                   std::to_string(d.columns) + "x" + std::to_string(d.rows));
      Outcome o = flow(board, d);
      ASSERT_EQ(o.status, 0) << o.out << o.err;
      EXPECT_GE(field(o.out, "Fmax: "), 25.175) << o.out;
      EXPECT_LE(field(o.out, "Yosys: "), 60) << o.out;
      const std::string folder = std::string(board) + d.variant;
      EXPECT_GT(readfile(dir + "/" + folder + "/top.bin").size(), 100000u);
      // A ROM of a word or two becomes logic; otherwise what the flow
      // computed before synthesis is what nextpnr placed.
      if (small) continue;
      EXPECT_EQ(field(o.out, "necesarios: "), field(o.out, "Bloques de RAM: "))
          << o.out;
      EXPECT_EQ(field(o.out, "Bloques de RAM: "), iceblocks(d)) << o.out;
      if (std::string(board) == "icebreaker") {
        EXPECT_EQ(framediff(netlistframe(*this, folder),
                            readfile(dir + "/" + folder + "/imagen.raw"), d),
                  "");
      }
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
    // A row ROM of 64 bits in 512 x 36 words; a 4-bit plane of 1200 words
    // in one RAMB18 (4096 x 4).
    EXPECT_EQ(field(o.out, "o medio RAMB36E1): "), ismono(d) ? 2 : 3) << o.out;
    EXPECT_EQ(field(o.out, "necesarios: "), field(o.out, "o medio RAMB36E1): "))
        << o.out;
    const std::string stat =
        readfile(dir + "/basys3" + std::string(d.variant) + "/stat.txt");
    EXPECT_EQ(stat.find("RAM32M"), std::string::npos) << "ROM in LUT RAM";
    EXPECT_EQ(stat.find("RAM64M"), std::string::npos) << "ROM in LUT RAM";
    EXPECT_NE(
        o.out.find("vivado -mode batch -source " + vga +
                   "/basys3_build.tcl -tclargs " + std::to_string(d.columns) +
                   " " + std::to_string(d.rows)),
        std::string::npos)
        << o.out;
  }
}

// Vivado cannot run here: the scripts and the XDC run in tclsh against
// stand-ins for Vivado's commands, which check their arguments, so that a
// typing fault, an unknown command, a missing source or a port that the top
// level does not have fails.
TEST_F(Fpga, TheVivadoScriptsAndConstraintsReadAsTcl) {
  SKIP_WITHOUT("tclsh");
  const std::string top = readfile(vga + "/basys3.vhd");
  std::string ports;
  for (const char* p : {"CLK", "R", "G", "B", "HS", "VS"}) {
    EXPECT_TRUE(std::regex_search(
        top, std::regex("\\b" + std::string(p) + "\\b[ ,]*[ ,:]")))
        << p;
    ports += std::string(" ") + p;
  }
  writefile(dir + "/rom1b_imagen.vhd", "-- a ROM\n");
  writefile(dir + "/vivado.tcl", R"(
set ports {)" + ports + R"(}
set log {}
proc need {file} {
  if {![file exists $file]} { error "no existe $file" }
}
proc read_vhdl {args} {
  if {[lindex $args 0] ne "-vhdl2008"} { error "read_vhdl sin -vhdl2008" }
  foreach f [lrange $args 1 end] { foreach g $f { need $g } }
  lappend ::log read_vhdl
}
proc read_xdc {file} { need $file; source $file; lappend ::log read_xdc }
proc current_design {} { return design }
proc get_ports {name} {
  regsub {\[[0-9]+\]$} $name {} base
  if {[lsearch -exact $::ports $base] < 0} { error "no hay puerto $name" }
  return $name
}
proc create_clock {args} {
  if {[lindex $args 0] ne "-period" || [lindex $args 1] != 10.0} {
    error "reloj: $args"
  }
  lappend ::log clock
}
proc set_property {args} { lappend ::log [lrange $args 0 end-1] }
proc synth_design {args} {
  array set a $args
  if {$a(-top) ne "basys3_board" || $a(-part) ne "xc7a35tcpg236-1"} {
    error "synth_design $args"
  }
  lappend ::log synth
}
foreach cmd {opt_design place_design route_design report_utilization
             report_timing_summary open_hw_manager connect_hw_server
             open_hw_target current_hw_device program_hw_devices
             close_hw_target disconnect_hw_server close_hw_manager} {
  proc $cmd {args} "lappend ::log $cmd"
}
proc write_bitstream {args} { lappend ::log "bit [lindex $args end]" }
proc get_hw_devices {name} { return $name }
set argv {64 48}
source )" + vga + R"(/basys3_build.tcl
set argv {top.bit}
source )" + vga + R"(/basys3_program.tcl
puts [join $log "\n"]
)");
  Outcome o = sh("tclsh vivado.tcl");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  for (const char* step :
       {"CFGBVS VCCO", "CONFIG_VOLTAGE 3.3", "clock", "read_xdc", "synth",
        "route_design", "bit top.bit", "program_hw_devices"}) {
    EXPECT_NE(o.out.find(step), std::string::npos) << step << "\n" << o.out;
  }
}

}  // namespace
