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
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "flowtest.h"
#include "forge.h"
#include "harness.h"

namespace {

using flowtest::bitsvalue;
using flowtest::field;
using flowtest::vga;
const std::string flowsh = vga + "/flow.sh";

struct Design {
  const char* variant;  // mono or color
  int columns, rows;    // the picture as drawn; odd sizes centre it
};

bool ismono(const Design& d) { return std::string(d.variant) == "mono"; }

class Fpga : public flowtest::Flow {
 protected:
  // Writes a picture of the design's size as a PNM of repeatable noise,
  // which any size can be, and returns its name.
  std::string draw(const Design& d, unsigned seed = 12345) {
    const int planes = ismono(d) ? 1 : 3;
    std::string pnm = std::string(ismono(d) ? "P5" : "P6") + "\n" +
                      std::to_string(d.columns) + " " + std::to_string(d.rows) +
                      "\n255\n";
    const unsigned first = seed;
    for (int i = 0; i < d.columns * d.rows * planes; ++i) {
      seed = seed * 1103515245u + 12345u;
      pnm += char(seed >> 16);
    }
    const std::string name =
        std::string("p") + d.variant + std::to_string(d.columns) + "x" +
        std::to_string(d.rows) +
        (first == 12345 ? "" : "s" + std::to_string(first)) + ".pnm";
    writefile(dir + "/" + name, pnm);
    return name;
  }
  // Runs the flow script into FOLDER board+variant and returns its report.
  Outcome flow(const char* board, const Design& d,
               const std::string& options = "") {
    return sh(flowsh + " " + options + " " + board + " " + d.variant + " " +
              draw(d) + " '' " + board + d.variant);
  }
};

// Seconds on the monotonic clock.
double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Empty when the captured frame (a plain PPM, levels 0 to 15) is the
// picture of the raw file; otherwise what differs.
std::string framediff(const std::string& ppmtext, const std::string& raw,
                      const Design& d) {
  return flowtest::framediff(ppmtext, raw, ismono(d), d.columns, d.rows);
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
    // pixraw's preview of the same run shows the frame's pixels: read back
    // by ImageMagick, one sample a pixel for the one-bit design.
    o = sh(std::string(PIXROM_BIN_DIR) + "/pixraw " + (mono ? "-d " : "-c ") +
           picture + " -o imagen --vista vista.png && " + imagemagick() +
           " vista.png -depth 8 rgb:vista.rgb");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const std::string rgb = readfile(dir + "/vista.rgb");
    std::string shown;
    for (size_t i = 0; i < rgb.size(); i += mono ? 3 : 1) shown += rgb[i];
    EXPECT_EQ(framediff(readfile(dir + "/frame.ppm"), shown, d), "");
  }
}

// The pixel clock that each board's sources give, from their own numbers:
// the iCE40 PLL's 12 MHz x (DIVF + 1) / (2^DIVQ x (DIVR + 1)), the Basys 3's
// 100 MHz over the clocks of its enable. 640 x 480 at 60 Hz wants 25.175
// MHz; monitors take 25.0 to 25.35.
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
      // then hold 343 x 256 at 4:3 (within a pixel of 4:3 at one scale),
      // 22 blocks of 16 columns by 256 rows; 344 columns take 22 too but
      // 344 x 256 is not of the aspect, and 257 rows take two blocks high.
      {"icebreaker mono " + mono + " 640x480",
       "Error: la imagen no cabe en la RAM de bloques de la placa "
       "icebreaker. El mayor tamano con la misma proporcion que cabe es "
       "343x256: " +
           flowsh + " icebreaker mono " + mono +
           " --tamano 343x256 "
           "--carpeta salida\n"},
      // Three planes of 1024 4-bit words a block, 10 blocks each on the
      // HX8K: 10240 pixels, 116 x 88 (10208) within a pixel of 4:3.
      {"icebreaker color " + mono + " 320x240", "cabe es 116x88: "},
      // On the Artix-7 by the RAMB18 rules: 4096 4-bit words a block,
      // 75 a plane for 640 x 480.
      {"basys3 color " + screen + " 640x480",
       "bloques de RAM necesarios: 225 de 100 (RAMB18, 18 Kbit)"},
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
  // pixraw's preview, in the result folder before any synthesis, shows
  // the simulated frame.
  EXPECT_NE(o.out.find("Vista de la pantalla: "), std::string::npos) << o.out;
  ASSERT_EQ(
      sh(imagemagick() + " vista/vista.png -depth 8 rgb:pantalla.rgb").status,
      0);
  EXPECT_EQ(framediff(readfile(dir + "/vista/frame.ppm"),
                      readfile(dir + "/pantalla.rgb"), d),
            "");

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

TEST_F(Fpga,
       TheIce40DesignsRouteAtThePixelClockAndTheBitstreamShowsThePicture) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("nextpnr-ice40");
  SKIP_WITHOUT("icepack");
  SKIP_WITHOUT("icebox_vlog");
  SKIP_WITHOUT("iverilog");
  SKIP_WITHOUT("ghdl");
  // One pixel wide or tall, and on either side of GHDL's rule for small
  // ROMs: 32 bits (4 x 8 mono, 2 x 2 colour at 8 bits a word) become
  // logic, 33 and 40 a memory.
  const Design designs[] = {
      {"mono", 64, 48}, {"color", 40, 30}, {"mono", 2, 1}, {"mono", 1, 2},
      {"color", 1, 1},  {"color", 1, 2},   {"mono", 4, 8}, {"mono", 1, 33},
      {"color", 2, 2},  {"color", 1, 5}};
  for (const char* board : {"icebreaker", "hx8k"}) {
    for (const Design& d : designs) {
      const int words = ismono(d) ? d.rows : d.columns * d.rows;
      const int bits = words * (ismono(d) ? d.columns : 8);
      const bool small = words == 1 || bits <= 32;
      const bool edge = d.columns * d.rows < 48;
      if (edge && std::string(board) == "hx8k") continue;
      SCOPED_TRACE(std::string(board) + " " + d.variant + " " +
                   std::to_string(d.columns) + "x" + std::to_string(d.rows));
      Outcome o = flow(board, d);
      ASSERT_EQ(o.status, 0) << o.out << o.err;
      EXPECT_GE(field(o.out, "Fmax: "), 25.175) << o.out;
      EXPECT_LE(field(o.out, "Yosys: "), 60) << o.out;
      const std::string folder = std::string(board) + d.variant;
      EXPECT_GT(readfile(dir + "/" + folder + "/top.bin").size(), 100000u);
      EXPECT_NE(o.out.find("(reloj de pixel 25.125 MHz)"), std::string::npos)
          << o.out;
      // What the flow computed before synthesis is what nextpnr placed,
      // none for a ROM that GHDL writes as logic.
      EXPECT_EQ(field(o.out, "necesarios: "), field(o.out, "Bloques de RAM: "))
          << o.out;
      EXPECT_EQ(field(o.out, "Bloques de RAM: "), small ? 0 : iceblocks(d))
          << o.out;
      if (std::string(board) == "icebreaker" && !edge) {
        EXPECT_EQ(
            framediff(flowtest::netlistframe(dir, folder, "icebreaker.pcf"),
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
        o.out.find("vivado -mode batch -source " + vga + "/basys3_build.tcl\n"),
        std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Reloj de pixel: 25.0 MHz (100 MHz / 4)\n"),
              std::string::npos)
        << o.out;
  }
}

// Vivado cannot run here: the scripts and the XDC run in tclsh against
// stand-ins for Vivado's commands, which check their arguments, so that a
// typing fault, an unknown command, a missing source or a port that the top
// level does not have fails. The folder is a colour build of 4 x 2 as
// flow.sh leaves it; its three kept planes sit in one RAMB18 each, where
// the stand-ins say place_design put them.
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
  writefile(dir + "/top.v", "module basys3_board;\nendmodule\n");
  for (const char* m : {"romrojo8b_imagen_0", "romrojo8b_imagen_1"}) {
    writefile(dir + "/" + m + ".mem", "0000\n");
  }
  writefile(dir + "/intercambio.txt",
            "placa=basys3\nmodo=color\ncolumnas=4\nfilas=2\npixraw=-c\n"
            "memorias=romrojo8b_imagen_1:4:8:8:inverso "
            "romverde8b_imagen_1:4:8:8:inverso romazul8b_imagen_1:4:8:8:"
            "directo\n");
  writefile(dir + "/memorias.txt",
            "romrojo8b_imagen_0 n209_0\nromrojo8b_imagen_1 n209_1\n"
            "romverde8b_imagen_1 n224_1\nromazul8b_imagen_1 n239_1\n");
  writefile(dir + "/vivado.tcl", R"(
set ports {)" + ports + R"(}
set log {}
array set cells {
  image/romr/n209_1_reg {RAMB18_X0Y10 BMEM.bram.RAMB18E1 0 7 0 3}
  image/romg/n224_1_reg {RAMB18_X1Y4 BMEM.bram.RAMB18E1 0 7 0 3}
  image/romb/n239_1_reg {RAMB36_X2Y0 BMEM.bram.RAMB36E1 0 7 0 3}
  image/scan/other_reg {RAMB18_X0Y0 BMEM.bram.RAMB18E1 0 7 0 3}
}
proc need {file} {
  if {![file exists $file]} { error "no existe $file" }
}
proc read_verilog {args} { foreach f $args { need $f }; lappend ::log read_verilog }
proc read_mem {args} {
  foreach f [join $args] { need $f }
  lappend ::log "read_mem [llength [join $args]]"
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
proc get_cells {args} {
  if {[lindex $args 0] ne "-hierarchical" || [lindex $args 1] ne "-filter"} {
    error "get_cells $args"
  }
  set filter [lindex $args 2]
  if {![regexp {^PRIMITIVE_TYPE =~ BMEM\.bram\.\* && NAME =~ (\S+)$} \
          $filter -> pattern]} {
    error "filtro: $filter"
  }
  set found {}
  foreach name [array names ::cells] {
    if {[string match $pattern $name]} { lappend found $name }
  }
  return $found
}
proc get_property {name cell} {
  set i [lsearch -exact {LOC PRIMITIVE_TYPE ram_addr_begin ram_addr_end
                         ram_slice_begin ram_slice_end} $name]
  if {$i < 0} { error "propiedad $name" }
  return [lindex $::cells($cell) $i]
}
foreach cmd {opt_design place_design route_design report_utilization
             report_timing_summary open_hw_manager connect_hw_server
             open_hw_target current_hw_device program_hw_devices
             close_hw_target disconnect_hw_server close_hw_manager} {
  proc $cmd {args} "lappend ::log $cmd"
}
proc write_bitstream {args} {
  set f [open [lindex $args end] w]; puts $f bitstream; close $f
  lappend ::log "bit [lindex $args end]"
}
proc get_hw_devices {name} { return $name }
set argv {}
source )" + vga + R"(/basys3_build.tcl
set argv {top.bit}
source )" + vga + R"(/basys3_program.tcl
puts [join $log "\n"]
)");
  Outcome o = sh("tclsh vivado.tcl");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  for (const char* step :
       {"CFGBVS VCCO", "CONFIG_VOLTAGE 3.3", "clock", "read_verilog",
        "read_mem 2", "read_xdc", "synth", "route_design", "bit top.bit",
        "program_hw_devices"}) {
    EXPECT_NE(o.out.find(step), std::string::npos) << step << "\n" << o.out;
  }
  // updatemem's memory map, as its guide lays it out: one processor a
  // plane, its 8 words of 4 bits 4 bytes, its block RAM's place without
  // the RAMB prefix and its word addresses.
  std::string mmi =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<MemInfo Version=\"1\" Minor=\"0\">\n";
  for (const auto& [name, type, place] :
       {std::tuple{"romrojo8b_imagen_1", "RAMB18", "X0Y10"},
        std::tuple{"romverde8b_imagen_1", "RAMB18", "X1Y4"},
        std::tuple{"romazul8b_imagen_1", "RAMB36", "X2Y0"}}) {
    mmi += std::string("  <Processor Endianness=\"Little\" InstPath=\"") +
           name + "\">\n    <AddressSpace Name=\"" + name +
           "\" Begin=\"0\" End=\"3\">\n      <BusBlock>\n"
           "        <BitLane MemType=\"" +
           type + "\" Placement=\"" + place +
           "\">\n          <DataWidth MSB=\"3\" LSB=\"0\"/>\n"
           "          <AddressRange Begin=\"0\" End=\"7\"/>\n"
           "          <Parity ON=\"false\" NumBits=\"0\"/>\n"
           "        </BitLane>\n      </BusBlock>\n    </AddressSpace>\n"
           "  </Processor>\n";
  }
  mmi +=
      "  <Config>\n    <Option Name=\"Part\" Val=\"xc7a35tcpg236-1\"/>\n"
      "  </Config>\n</MemInfo>\n";
  EXPECT_EQ(readfile(dir + "/top.mmi"), mmi);

  // The update, with a stand-in updatemem that writes down its arguments
  // and what it was given, and writes its output.
  ASSERT_EQ(sh("mkdir bin").status, 0);
  writefile(dir + "/bin/updatemem",
            "#!/bin/sh\necho \"$@\" >updatemem.args\n"
            "while [ $# -gt 0 ]; do case $1 in -out) cp top.bit \"$2\"; "
            "echo actualizado >>\"$2\"; shift ;; esac; shift; done\n");
  ASSERT_EQ(sh("chmod +x bin/updatemem").status, 0);
  std::string raw;
  for (int i = 0; i < 24; ++i) raw += char(i * 10);
  writefile(dir + "/otra.raw", raw);
  writefile(dir + "/corta.raw", raw.substr(0, 23));
  const std::string update =
      "PATH=$PWD/bin:$PATH tclsh " + vga + "/basys3_update.tcl ";
  o = sh(update + "corta.raw");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("corta.raw tiene 23 bytes y la compilacion es de 4 x "
                       "2 (24 bytes). Hazlo con: pixraw -c --tamano 4x2 -o "
                       "NOMBRE IMAGEN"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(readfile(dir + "/top.bit"), "bitstream\n");
  o = sh(update + "otra.raw");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(readfile(dir + "/top.bit"), "bitstream\nactualizado\n");
  EXPECT_EQ(readfile(dir + "/updatemem.args"),
            "-force -meminfo top.mmi -bit top.bit "
            "-data romrojo8b_imagen_1.update.mem -proc romrojo8b_imagen_1 "
            "-data romverde8b_imagen_1.update.mem -proc romverde8b_imagen_1 "
            "-data romazul8b_imagen_1.update.mem -proc romazul8b_imagen_1 "
            "-out top.update.bit\n");
  // Samples 0, 10, ... 230: red every third from 0, green from 10, blue
  // from 20, each its upper 4 bits; the first two the other way round, as
  // GHDL writes its tables.
  EXPECT_EQ(readfile(dir + "/romrojo8b_imagen_1.update.mem"),
            "@0\nd\nb\n9\n7\n5\n3\n1\n0\n");
  EXPECT_EQ(readfile(dir + "/romverde8b_imagen_1.update.mem"),
            "@0\nd\nb\na\n8\n6\n4\n2\n0\n");
  EXPECT_EQ(readfile(dir + "/romazul8b_imagen_1.update.mem"),
            "@0\n1\n3\n5\n6\n8\na\nc\ne\n");

  // A mono build of 6 x 2: a row is one word of 6 bits, the leftmost
  // pixel the most significant, as hex digits of 8 bits.
  writefile(dir + "/intercambio.txt",
            "placa=basys3\nmodo=mono\ncolumnas=6\nfilas=2\n"
            "pixraw=--difuminado\nmemorias=rom1b_imagen:6:2:2:inverso\n");
  writefile(dir + "/mono.raw", std::string("\xff\x00\x80\x7f\x00\xff"
                                           "\x00\x00\x00\xff\xc0\x90",
                                           12));
  o = sh(update + "mono.raw");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(readfile(dir + "/rom1b_imagen.update.mem"), "@0\n07\n29\n");
  EXPECT_NE(readfile(dir + "/updatemem.args")
                .find("-data rom1b_imagen.update.mem -proc rom1b_imagen -out"),
            std::string::npos);
}

// The block counts and sizes of fit.sh, against what the blocks hold: an
// SB_RAM40_4K 256 x 16, 512 x 8, 1024 x 4 or 2048 x 2 bits; a RAMB18 by
// the 7-series memory guide's aspect ratios 4096 words of 4 bits (16384
// x 1 ... 512 x 36), two for a RAMB36; nothing for a ROM GHDL writes as
// logic (one word, or 32 bits or fewer). A size is of the aspect when one
// scale gives both sides within a pixel.
TEST_F(Fpga, TheFitCountsAreTheBlockRulesOnes) {
  struct Case {
    std::string call, want;
  };
  const Case cases[] = {
      {"blocks basys3 color 425 318", "99"},  // 135150 words: 33 a plane
      {"blocks basys3 color 426 318", "102"},
      {"blocks basys3 color 640 480", "225"},
      {"blocks basys3 mono 640 480", "18"},  // 640 bits, 36 a block
      {"blocks hx8k mono 512 256", "32"},
      {"blocks hx8k mono 512 257", "64"},
      {"blocks icebreaker color 116 88", "30"},  // 10208 of 10240
      {"blocks icebreaker color 117 88", "33"},
      {"blocks icebreaker mono 4 8", "0"},
      {"blocks icebreaker mono 1 33", "1"},
      {"blocks icebreaker mono 33 1", "0"},
      {"blocks icebreaker color 2 2", "0"},
      {"blocks icebreaker color 1 5", "3"},
      {"largestfit hx8k mono 512 257", "512x256"},
      {"largestfit hx8k mono 257 480", "256x480"},
      {"largestfit icebreaker mono 640 480", "343x256"},
      {"largestfit icebreaker mono 512 256", "480x241"},
      {"largestfit hx8k color 640 480", "116x88"},
      {"largestfit basys3 color 640 480", "425x318"},
      {"largestfit basys3 mono 1280 960 640 480", "640x480"},
      {"largestfit icebreaker mono 37 20 640 480 4", "36x20"},
      // A picture smaller than the maxima is never enlarged.
      {"largestfit icebreaker mono 20 10 640 480", "20x10"},
      // The lanes, and the size inside another: the side that limits it
      // whole, the other rounded to the nearest pixel (20.67 to 21), at
      // least one pixel; the aspect's edge, exactly one pixel off.
      {"romlane color", "4"},
      {"romlane mono", "0"},
      {"inside 3 2 31 24", "31x21"},
      {"inside 1000 1 32 24", "32x1"},
      {"sameaspect 1 1 3 2", "si"},
      {"sameaspect 1 1 3 1", "no"},
  };
  std::string script = "source " + vga + "/fit.sh\n", want;
  for (const Case& c : cases) {
    const std::string verb = c.call.substr(0, c.call.find(' '));
    const std::string key = verb == "largestfit" || verb == "inside" ? "size"
                            : verb == "romlane"                      ? "lane"
                                                                     : "blocks";
    if (verb == "sameaspect") {
      script +=
          "echo \"" + c.call + ": $(" + c.call + " && echo si || echo no)\"\n";
    } else {
      script += c.call + "; echo \"" + c.call + ": ${fit[" + key + "]}\"\n";
    }
    want += c.call + ": " + c.want + "\n";
  }
  writefile(dir + "/fit.bash", script);
  Outcome o = sh("timeout 60 bash fit.bash");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, want);
}

// The preview of the Basys 3 is its board design on the 100 MHz clock
// with its enable, run where Yosys is not.
TEST_F(Fpga, TheBasys3PreviewIsTheBoardDesignAndNeedsNoYosys) {
  SKIP_WITHOUT("ghdl");
  SKIP_WITHOUT("python3");
  const Design d{"mono", 48, 36};
  const std::string picture = draw(d);
  ASSERT_EQ(sh("mkdir sinyosys && IFS=: && for dir in $PATH; do for f in "
               "\"$dir\"/*; do [ \"${f##*/}\" = yosys ] || [ ! -x \"$f\" ] "
               "|| ln -sf \"$f\" sinyosys/ 2>/dev/null; done; done; true")
                .status,
            0);
  Outcome o = sh("PATH=$PWD/sinyosys timeout 300 " + flowsh +
                 " --simular basys3 mono " + picture + " --carpeta vista");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Diseno simulado: basys3_board, reloj de 100 MHz y un "
                       "pixel cada 4 relojes\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(framediff(readfile(dir + "/vista/frame.ppm"),
                      readfile(dir + "/vista/imagen.raw"), d),
            "");
}

// fittable.sh as its header runs it, with a relative PIXROM_BIN, on one
// design GHDL writes as logic (no blocks, a few seconds).
TEST_F(Fpga, TheFitTableRunsWithARelativeToolFolder) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("nextpnr-ice40");
  SKIP_WITHOUT("ghdl");
  Outcome o = sh("PIXROM_BIN=$(realpath --relative-to=. " +
                 std::string(PIXROM_BIN_DIR) + ") timeout 300 " + vga +
                 "/fittable.sh tabla 'icebreaker color 2x2'");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out.rfind("| icebreaker | color | 2x2 | 0 de 30 | ", 0), 0u)
      << o.out;
}

// Without a size, a picture too large for the screen and the board is
// fitted to the largest size of its aspect that fits both, and built.
TEST_F(Fpga, APictureLargerThanTheBoardIsFittedAndBuilt) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("nextpnr-ice40");
  SKIP_WITHOUT("icepack");
  SKIP_WITHOUT("ghdl");
  const std::string picture = draw({"color", 800, 600});
  Outcome o = sh("timeout 600 " + flowsh + " hx8k color " + picture +
                 " --carpeta grande");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  // Three planes of 1024 4-bit words a block, 10 each on the HX8K's 32:
  // 10240 pixels, of which 116 x 88 holds 10208 within a pixel of 4:3.
  EXPECT_NE(
      o.out.find("La imagen de 800 x 600 no cabe en la pantalla de 640 x "
                 "480 ni en la RAM de bloques de la placa hx8k: se reduce "
                 "a 116 x 88, el mayor tamano con la misma proporcion "
                 "que cabe.\n"),
      std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Imagen: 116 x 88, color, hx8k\nBloques de RAM: 30 de "
                       "32\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("(reloj de pixel 25.125 MHz)"), std::string::npos);
  EXPECT_EQ(readfile(dir + "/grande/imagen.raw").size(), 116u * 88 * 3);

  // A picture the screen takes but the board does not, through the
  // preview: 30 blocks of 16 columns by 256 rows hold 480 x 241 at 2:1.
  o = sh("timeout 600 " + flowsh + " --simular icebreaker mono " +
         draw({"mono", 512, 256}) + " --carpeta vista");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("La imagen de 512 x 256 no cabe en la RAM de bloques "
                       "de la placa icebreaker: se reduce a 480 x 241, el "
                       "mayor tamano con la misma proporcion que cabe.\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(framediff(readfile(dir + "/vista/frame.ppm"),
                      readfile(dir + "/vista/imagen.raw"), {"mono", 480, 241}),
            "");
  // A swappable row ROM is a whole number of 4-bit digits wide.
  o = sh("timeout 600 " + flowsh + " --intercambiable icebreaker mono " +
         draw({"mono", 37, 20}) + " --invertir --carpeta ancho");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("La imagen de 37 x 20 no cabe en un diseno mono "
                       "intercambiable: se reduce a 36 x 20, el mayor "
                       "tamano con la misma proporcion que cabe.\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(dir + "/ancho/intercambio.txt"),
            "placa=icebreaker\nmodo=mono\ncolumnas=36\nfilas=20\n"
            "pixraw=--difuminado --invertir\n"
            "memorias=rom1b_imagen:36:256:20:inverso\n");
}

// A swappable build takes another picture into its routed design: the
// netlist rebuilt from the swapped .asc shows the new picture pixel for
// pixel, and top.bin is icepack's of that .asc; the build's own picture
// swapped back gives the build's .asc. Each iCE40 board and mode,
// on a small design; the swap well within the 2 s it is meant for.
TEST_F(Fpga, TheSwapPutsTheNewPictureInTheRoutedDesign) {
  for (const char* p : {"yosys", "nextpnr-ice40", "icepack", "icebram",
                        "icebox_vlog", "iverilog", "ghdl"}) {
    SKIP_WITHOUT(p);
  }
  struct Run {
    const char* board;
    const char* pins;
    Design d;
  };
  const Run runs[] = {{"icebreaker", "icebreaker.pcf", {"mono", 40, 30}},
                      {"icebreaker", "icebreaker.pcf", {"color", 24, 18}},
                      {"hx8k", "hx8k.pcf", {"mono", 40, 30}},
                      {"hx8k", "hx8k.pcf", {"color", 24, 18}}};
  for (const Run& run : runs) {
    const Design& d = run.d;
    const std::string folder = std::string(run.board) + d.variant;
    SCOPED_TRACE(folder);
    const std::string own = draw(d);
    Outcome o = sh("timeout 600 " + flowsh + " --intercambiable " + run.board +
                   " " + d.variant + " " + own + " --carpeta " + folder);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Paso: icebram\n"), std::string::npos) << o.out;
    const std::string before = readfile(dir + "/" + folder + "/relleno.asc");
    const std::string built = readfile(dir + "/" + folder + "/top.asc");

    const std::string other = draw(d, 777);
    const double start = now();
    o = sh("timeout 60 " + vga + "/swap.sh " + folder + " " + other);
    const double took = now() - start;
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_LT(took, 2.0) << o.out;
    EXPECT_NE(o.out.find("Bitstream: " + dir + "/" + folder + "/top.bin"),
              std::string::npos)
        << o.out;
    const std::string raw = readfile(dir + "/" + folder + "/imagen.raw");
    EXPECT_EQ(framediff(flowtest::netlistframe(dir, folder, run.pins), raw, d),
              "");
    EXPECT_EQ(sh("cd " + folder +
                 " && icepack top.asc again.bin && cmp "
                 "again.bin top.bin")
                  .status,
              0);
    // The placeholder build stays as it was, for the next swap.
    EXPECT_EQ(readfile(dir + "/" + folder + "/relleno.asc"), before);
    EXPECT_EQ(sh("ls -d " + folder + "/cambio.* 2>/dev/null").out, "");
    // The build's own picture went in through the placeholder as a swap
    // puts it: swapped back in, it gives the build's design byte for byte,
    // so that the frame above proves the build's too.
    o = sh("timeout 60 " + vga + "/swap.sh " + folder + " " + own);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_TRUE(readfile(dir + "/" + folder + "/top.asc") == built);
  }
}

// A swap that cannot be done says which build it needs, and leaves the
// folder's top.bin, top.asc and picture as they were.
TEST_F(Fpga, AFailedSwapSaysWhyAndKeepsTheEarlierBitstream) {
  for (const char* p :
       {"yosys", "nextpnr-ice40", "icepack", "icebram", "ghdl"}) {
    SKIP_WITHOUT(p);
  }
  const Design d{"color", 24, 18};
  const std::string picture = draw(d);
  ASSERT_EQ(sh("timeout 600 " + flowsh + " --intercambiable icebreaker color " +
               picture + " --carpeta cambia")
                .status,
            0);
  ASSERT_EQ(sh("timeout 600 " + flowsh + " icebreaker color " + picture +
               " --carpeta fija")
                .status,
            0);
  writefile(dir + "/roto.png", "\x89PNG\r\n\x1a\nno es una imagen");
  const std::string swapsh = vga + "/swap.sh ";
  struct Case {
    std::string folder, args, says;
  };
  const Case cases[] = {
      {"fija", picture,
       "Error: la compilacion de fija no tiene relleno que intercambiar: se "
       "hizo sin --intercambiable. Hazla con: " +
           flowsh + " --intercambiable icebreaker color " + picture +
           " --tamano 24x18 --carpeta fija\n"},
      {"cambia", "roto.png", "Error en el paso pixraw:"},
      {"cambia", "ausente.png", "Error: no existe la imagen: ausente.png\n"},
      {"nada", picture, "Error: no existe la carpeta: nada\n"},
      // A placeholder that the routed design does not hold.
      {"cambia", picture + " # roto",
       "Error: icebram no encuentra la memoria romverde8b_imagen_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.args);
    if (c.args.find("# roto") != std::string::npos) {
      ASSERT_EQ(sh("cd cambia && tr 0123456789abcdef 123456789abcdef0 "
                   "<relleno_romverde8b_imagen_1.hex >x && mv x "
                   "relleno_romverde8b_imagen_1.hex")
                    .status,
                0);
    }
    const std::string bin = readfile(dir + "/" + c.folder + "/top.bin");
    const std::string asc = readfile(dir + "/" + c.folder + "/top.asc");
    const std::string raw = readfile(dir + "/" + c.folder + "/imagen.raw");
    Outcome o = sh("timeout 60 " + swapsh + c.folder + " " + c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out << o.err;
    EXPECT_EQ(o.err, "");
    if (c.folder == "nada") continue;
    EXPECT_EQ(readfile(dir + "/" + c.folder + "/top.bin"), bin);
    EXPECT_EQ(readfile(dir + "/" + c.folder + "/top.asc"), asc);
    EXPECT_EQ(readfile(dir + "/" + c.folder + "/imagen.raw"), raw);
    EXPECT_EQ(sh("ls -d " + c.folder + "/cambio.* 2>/dev/null").out, "");
  }
}

// The preview simulates the board's own design: in a copy of the examples
// whose Basys 3 wrapper drives the red pins with blue and the blue with
// red, the Basys 3's preview must show the picture with red and blue
// swapped, and the iCEBreaker's, which does not go through the wrapper,
// the picture as it is.
TEST_F(Fpga, ThePreviewSimulatesTheBoardsOwnDesign) {
  SKIP_WITHOUT("ghdl");
  SKIP_WITHOUT("python3");
  const std::string wrapper = "copia/vga/basys3.vhd";
  ASSERT_EQ(sh("mkdir copia && cp -R " + std::string(PIXROM_EXAMPLES_DIR) +
               "/. copia/ && sed -i 's/r => R, g => G, b => B/r => B, g => "
               "G, b => R/' " +
               wrapper)
                .status,
            0);
  ASSERT_NE(readfile(dir + "/" + wrapper).find("r => B, g => G, b => R"),
            std::string::npos)
      << "the copy's wrapper no longer maps r => R, g => G, b => B";
  const Design d{"color", 40, 30};
  const std::string picture = draw(d);
  for (const char* board : {"basys3", "icebreaker"}) {
    SCOPED_TRACE(board);
    const std::string folder = std::string("vista") + board;
    Outcome o = sh("timeout 300 copia/vga/flow.sh --simular " +
                   std::string(board) + " color " + picture + " '' " + folder);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    std::string raw = readfile(dir + "/" + folder + "/imagen.raw");
    ASSERT_EQ(raw.size(), size_t(3 * d.columns * d.rows));
    if (std::string(board) == "basys3") {
      for (size_t i = 0; i < raw.size(); i += 3) std::swap(raw[i], raw[i + 2]);
    }
    EXPECT_EQ(framediff(readfile(dir + "/" + folder + "/frame.ppm"), raw, d),
              "");
  }
}

// The memory map's address space of each memory is every byte its words
// touch, from 0: WIDTH x DEPTH bits rounded up to whole bytes, less one,
// as worked out here by hand, where the bits are not a whole number of
// bytes too.
TEST_F(Fpga, TheMemoryMapHoldsEveryByteOfTheWords) {
  SKIP_WITHOUT("tclsh");
  struct Case {
    const char* memory;  // FILE:WIDTH:DEPTH as flow.sh records it
    const char* end;     // the last byte address
  };
  const Case cases[] = {
      {"rom1b_a:6:2", "1"},              // 12 bits, 2 bytes
      {"rom1b_b:6:7", "5"},              // 42 bits, 6 bytes
      {"romrojo8b_c:4:8", "3"},          // 32 bits, 4 bytes
      {"romrojo8b_d:4:3", "1"},          // 12 bits, 2 bytes
      {"romrojo8b_e:4:76800", "38399"},  // 320 x 240, 38400 bytes
      {"rom1b_f:1:1", "0"},              // 1 bit, 1 byte
      {"rom1b_g:9:1", "1"},              // 9 bits, 2 bytes
  };
  std::string memories, names, cells, want;
  int k = 0;
  for (const Case& c : cases) {
    const std::string file =
        std::string(c.memory).substr(0, std::string(c.memory).find(':'));
    const std::string reg = "n" + std::to_string(100 + k);
    memories +=
        std::string(memories.empty() ? "" : " ") + c.memory + ":1:inverso";
    names += file + " " + reg + "\n";
    cells += "  image/rom/" + reg + "_reg {RAMB18_X0Y" + std::to_string(k) +
             " BMEM.bram.RAMB18E1 0 0 0 0}\n";
    want += "    <AddressSpace Name=\"" + file + "\" Begin=\"0\" End=\"" +
            c.end + "\">\n";
    ++k;
  }
  writefile(dir + "/intercambio.txt",
            "placa=basys3\nmodo=mono\ncolumnas=1\nfilas=1\nmemorias=" +
                memories + "\n");
  writefile(dir + "/memorias.txt", names);
  writefile(dir + "/mmi.tcl", "array set cells {\n" + cells + R"(}
proc get_cells {args} {
  regexp {NAME =~ (\S+)$} [lindex $args end] -> pattern
  set found {}
  foreach name [array names ::cells] {
    if {[string match $pattern $name]} { lappend found $name }
  }
  return $found
}
proc get_property {name cell} {
  set i [lsearch -exact {LOC PRIMITIVE_TYPE ram_addr_begin ram_addr_end
                         ram_slice_begin ram_slice_end} $name]
  return [lindex $::cells($cell) $i]
}
source )" + vga + R"(/basys3_memories.tcl
writemmi top.mmi xc7a35tcpg236-1
)");
  Outcome o = sh("timeout 60 tclsh mmi.tcl");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  std::string got;
  std::istringstream mmi(readfile(dir + "/top.mmi"));
  for (std::string line; std::getline(mmi, line);) {
    if (line.find("<AddressSpace ") != std::string::npos) got += line + "\n";
  }
  EXPECT_EQ(got, want);
}

}  // namespace
