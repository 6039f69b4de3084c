// The VGA designs against what lies outside them: each board's pins and
// part as its documentation gives them (boards.txt, written apart from the
// pin files), the iCE40 PLL's parameters by the PLL's own rules and by
// icepll, the lanes that readmem.awk splits a ROM into, and what the flow
// does with a picture: fit it along the side that limits it, dither the
// one-bit design, report the routed design's Fmax.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flowtest.h"
#include "harness.h"

namespace {

using flowtest::bitsvalue;
using flowtest::vga;

// One line of boards.txt: a port's pin, a pin no port may take (port "-"),
// or a fact (port "device", "mhz").
struct Documented {
  std::string board, port, pin;
};

std::vector<Documented> documented() {
  std::vector<Documented> rows;
  std::istringstream in(readfile(PIXROM_TESTS_DIR "/fpga/boards.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Documented d;
    words >> d.board >> d.port >> d.pin;
    rows.push_back(d);
  }
  return rows;
}

std::string fact(const std::string& board, const std::string& name) {
  for (const Documented& d : documented()) {
    if (d.board == board && d.port == name) return d.pin;
  }
  ADD_FAILURE() << "boards.txt has no " << name << " for " << board;
  return "";
}

// Port to pin, as a pin file (set_io PORT PIN) or an XDC (PACKAGE_PIN PIN
// ... [get_ports PORT]) assigns them; a port assigned twice is a failure.
using Pins = std::map<std::string, std::string>;

void assign(Pins& pins, const std::string& port, const std::string& pin) {
  EXPECT_TRUE(pins.emplace(port, pin).second) << port << " assigned twice";
}

Pins pcfpins(const std::string& file) {
  Pins pins;
  std::istringstream in(readfile(file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string command, word;
    std::vector<std::string> args;
    words >> command;
    if (command != "set_io") continue;
    while (words >> word) {
      if (word[0] != '-') args.push_back(word);  // options such as -nowarn
    }
    EXPECT_EQ(args.size(), 2u) << line;
    if (args.size() == 2) assign(pins, args[0], args[1]);
  }
  return pins;
}

Pins xdcpins(const std::string& file) {
  Pins pins;
  const std::regex pin(
      "PACKAGE_PIN +([A-Z0-9]+)\\b.*\\[get_ports "
      "+(\\{([^}]+)\\}|([^\\]\\s]+))\\]");
  const std::regex standard("IOSTANDARD +([A-Z0-9_]+)");
  std::istringstream in(readfile(file));
  for (std::string line; std::getline(in, line);) {
    if (line.find("PACKAGE_PIN") == std::string::npos) continue;
    std::smatch m, s;
    EXPECT_TRUE(std::regex_search(line, m, pin)) << line;
    if (m.empty()) continue;
    assign(pins, m[3].matched ? m[3].str() : m[4].str(), m[1].str());
    // Every bank of the board is powered at 3.3 V.
    EXPECT_TRUE(std::regex_search(line, s, standard)) << line;
    if (!s.empty()) {
      EXPECT_EQ(s[1].str(), "LVCMOS33") << line;
    }
  }
  return pins;
}

struct Board {
  const char* name;
  Pins (*read)(const std::string&);
  const char* file;
};

const Board boards[] = {{"icebreaker", pcfpins, "icebreaker.pcf"},
                        {"hx8k", pcfpins, "hx8k.pcf"},
                        {"basys3", xdcpins, "basys3.xdc"}};

TEST(Boards, EveryPinIsTheOneTheBoardsDocumentationNames) {
  const std::vector<Documented> table = documented();
  for (const Board& b : boards) {
    SCOPED_TRACE(b.file);
    const Pins pins = b.read(vga + "/" + b.file);
    std::set<std::string> reserved, checked;
    for (const Documented& d : table) {
      if (d.board == b.name && d.port == "-") reserved.insert(d.pin);
    }
    for (const Documented& d : table) {
      if (d.board != b.name || d.port == "-" || d.port == "device" ||
          d.port == "mhz") {
        continue;
      }
      checked.insert(d.port);
      const auto at = pins.find(d.port);
      if (at == pins.end()) {
        ADD_FAILURE() << d.port << " has no pin";
      } else if (d.pin == "free") {
        EXPECT_EQ(reserved.count(at->second), 0u)
            << d.port << " on " << at->second << ", which the board uses";
      } else {
        EXPECT_EQ(at->second, d.pin) << d.port;
      }
    }
    std::set<std::string> used;
    for (const auto& [port, pin] : pins) {
      EXPECT_EQ(checked.count(port), 1u) << port << " is not in boards.txt";
      EXPECT_TRUE(used.insert(pin).second) << pin << " taken twice";
    }
  }
}

// The part each board carries: nextpnr's device and package for the iCE40
// boards, as the flow's table of boards (flowargs.sh) passes them.
TEST(Boards, TheFlowPlacesForThePartOnTheBoard) {
  const std::string flow = readfile(vga + "/flowargs.sh");
  for (const char* board : {"icebreaker", "hx8k"}) {
    SCOPED_TRACE(board);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        flow, m,
        std::regex(std::string("\\n *") + board +
                   "\\)\\s+device=\\(--([a-z0-9]+) --package ([a-z0-9]+)\\)")));
    EXPECT_EQ(m[1].str() + "-" + m[2].str(), fact(board, "device"));
  }
}

// basys3_build.tcl run in tclsh against stand-ins for Vivado's commands,
// which keep what synth_design and create_clock were given. It reads the
// design at the picture's size from top.v, so that synth_design takes no
// generics, only the board's part.
TEST(Boards, TheBasys3BuildSynthesisesTopForTheBoardsPart) {
  SKIP_WITHOUT("tclsh");
  const std::string dir = scratchdir();
  writefile(dir + "/top.v", "module basys3_board;\nendmodule\n");
  writefile(dir + "/rom1b_imagen.mem", "1\n");
  writefile(dir + "/intercambio.txt", "modo=mono\nmemorias=\n");
  writefile(dir + "/memorias.txt", "");
  writefile(dir + "/vivado.tcl", R"tcl(
proc read_verilog {args} { puts "verilog $args" }
proc read_mem {args} { puts "mem $args" }
proc read_xdc {file} { source $file }
proc current_design {} { return design }
proc get_ports {name} { return $name }
proc set_property {args} {}
proc create_clock {args} {
  array set a [lrange $args 0 end-1]
  puts "period $a(-period)"
}
proc synth_design {args} { puts "synth $args" }
foreach cmd {opt_design place_design route_design report_utilization
             report_timing_summary write_bitstream} {
  proc $cmd {args} {}
}
set argv {}
)tcl" + std::string("source ") + vga +
                                     "/basys3_build.tcl\n");
  Launch l{"/bin/sh", {"sh", "-c", "tclsh vivado.tcl"}, dir};
  const Outcome o = launch(l);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(o.out, m, std::regex("synth (.*)\n"))) << o.out;
  std::istringstream in(m[1].str());
  std::map<std::string, std::string> generics;
  std::string part;
  for (std::string word; in >> word;) {
    std::string value;
    in >> value;
    if (word == "-part") part = value;
    if (word == "-generic") {
      const size_t eq = value.find('=');
      generics[value.substr(0, eq)] = value.substr(eq + 1);
    }
  }
  EXPECT_EQ(part, fact("basys3", "device"));
  EXPECT_TRUE(generics.empty()) << o.out;
  EXPECT_NE(o.out.find("verilog top.v\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("mem rom1b_imagen.mem\n"), std::string::npos) << o.out;
  // The clock's period is the board oscillator's.
  ASSERT_TRUE(std::regex_search(o.out, m, std::regex("period ([0-9.]+)")))
      << o.out;
  EXPECT_NEAR(1000 / std::stod(m[1].str()), std::stod(fact("basys3", "mhz")),
              1e-9);
  keepordelete(dir);
}

// The iCE40 PLL (Lattice's sysCLOCK PLL guide, SIMPLE feedback): the
// reference over DIVR + 1 is the phase detector's input, 10 to 133 MHz, and
// sets the loop filter's range; times DIVF + 1 it is the VCO, 533 to 1066
// MHz, which 2^DIVQ (1 to 6) divides down to the output.
int filterrange(double pfd) {
  const double tops[] = {17, 26, 44, 66, 101};
  int range = 1;
  for (double top : tops) range += pfd >= top;
  return range;
}

TEST(Boards, TheIce40PllRunsWithinItsRulesAndAsIcepllSetsIt) {
  const std::string pll = readfile(vga + "/ice40_pll.vhd");
  const int divr = bitsvalue(pll, "DIVR"), divf = bitsvalue(pll, "DIVF"),
            divq = bitsvalue(pll, "DIVQ"),
            filter = bitsvalue(pll, "FILTER_RANGE");
  ASSERT_GE(divr, 0);
  ASSERT_GE(divf, 0);
  ASSERT_GE(divq, 0);
  ASSERT_GE(filter, 0);
  // Both iCE40 boards have the same oscillator.
  const double mhz = std::stod(fact("icebreaker", "mhz"));
  EXPECT_EQ(fact("hx8k", "mhz"), fact("icebreaker", "mhz"));
  const double pfd = mhz / (divr + 1), vco = pfd * (divf + 1);
  EXPECT_GE(pfd, 10);
  EXPECT_LE(pfd, 133);
  EXPECT_GE(vco, 533);
  EXPECT_LE(vco, 1066);
  EXPECT_GE(divq, 1);
  EXPECT_LE(divq, 6);
  EXPECT_EQ(filter, filterrange(pfd)) << "phase detector at " << pfd << " MHz";
  // The table's edges, worked out from the guide's ranges.
  EXPECT_EQ(filterrange(10), 1);
  EXPECT_EQ(filterrange(16.99), 1);
  EXPECT_EQ(filterrange(17), 2);
  EXPECT_EQ(filterrange(43.9), 3);
  EXPECT_EQ(filterrange(133), 6);

  // icestorm's icepll, asked for the VGA pixel clock from the same
  // oscillator, chooses the same four parameters.
  SKIP_WITHOUT("icepll");
  const Outcome o =
      launch({findprogram("icepll"),
              {"icepll", "-i", fact("icebreaker", "mhz"), "-o", "25.175"},
              "."});
  ASSERT_EQ(o.status, 0) << o.out;
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, int>>{{"DIVR", divr},
                                                {"DIVF", divf},
                                                {"DIVQ", divq},
                                                {"FILTER_RANGE", filter}}) {
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(o.out, m, std::regex("\\n" + name + ": *([0-9]+) ")))
        << o.out;
    EXPECT_EQ(std::stoi(m[1].str()), value) << name;
  }
}

// A 12-bit ROM as GHDL writes it, three words chosen so that every 4-bit
// lane of each differs from the others.
const char ghdlrom[] =
    R"(module rom (input clk, input [1:0] a, output reg [11:0] q);
  reg [11:0] n7[2:0] ; // memory
  initial begin
    n7[2] = 12'b111100001010;
    n7[1] = 12'b000011110101;
    n7[0] = 12'b101000110111;
    end
  always @(posedge clk)
    if (1'b1)
      q <= n7[a];
endmodule
)";

class Readmem : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }
  Outcome rewrite(const std::string& lane) {
    writefile(dir + "/ghdl.v", ghdlrom);
    return launch(
        {"/bin/sh",
         {"sh", "-c",
          "awk -v lane=" + lane + " -f " + vga + "/readmem.awk ghdl.v > top.v"},
         dir});
  }
  std::string dir;
};

// Lane 0 holds each word's lowest four bits, lowest address first; the
// files take the name of the module that holds the memory.
TEST_F(Readmem, EachLaneHoldsItsBitsOfEveryWord) {
  ASSERT_EQ(rewrite("4").status, 0);
  EXPECT_EQ(readfile(dir + "/rom_0.mem"), "0111\n0101\n1010\n");
  EXPECT_EQ(readfile(dir + "/rom_1.mem"), "0011\n1111\n0000\n");
  EXPECT_EQ(readfile(dir + "/rom_2.mem"), "1010\n0000\n1111\n");
  EXPECT_FALSE(std::ifstream(dir + "/rom.mem").good());
  ASSERT_EQ(rewrite("0").status, 0);
  EXPECT_EQ(readfile(dir + "/rom.mem"),
            "101000110111\n000011110101\n111100001010\n");
}

// The rewritten ROM, read back in iverilog, gives the words GHDL wrote.
TEST_F(Readmem, TheLanesReadTogetherAreTheWord) {
  SKIP_WITHOUT("iverilog");
  SKIP_WITHOUT("vvp");
  writefile(dir + "/bench.v", R"(module bench;
  reg clk = 0;
  reg [1:0] a;
  wire [11:0] q;
  integer i;
  rom r (.clk(clk), .a(a), .q(q));
  initial begin
    for (i = 0; i < 3; i = i + 1) begin
      a = i; #1 clk = 1; #1 clk = 0;
      $display("q=%b", q);
    end
  end
endmodule
)");
  for (const char* lane : {"4", "0"}) {
    SCOPED_TRACE(lane);
    ASSERT_EQ(rewrite(lane).status, 0);
    const Outcome o =
        launch({"/bin/sh",
                {"sh", "-c",
                 "iverilog -o bench.vvp top.v bench.v && vvp -n bench.vvp"},
                dir});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // Only the bench's lines: vvp may add warnings of its own.
    std::string words;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("q=", 0) == 0) words += line.substr(2) + "\n";
    }
    EXPECT_EQ(words, "101000110111\n000011110101\n111100001010\n") << o.out;
  }
}

class Flow : public flowtest::Flow {
 protected:
  Outcome flow(const std::string& args) { return sh(vga + "/flow.sh " + args); }
  void grey(const std::string& name, int columns, int rows, int level) {
    writefile(dir + "/" + name, "P5\n" + std::to_string(columns) + " " +
                                    std::to_string(rows) + "\n255\n" +
                                    std::string(columns * rows, char(level)));
  }
};

// One routed design on the iCEBreaker: the one-bit picture is dithered (a
// mid grey becomes black and white in about its proportion, where a
// threshold would leave it all black), and the Fmax reported is the one
// nextpnr gives after routing, not its estimate after placement.
TEST_F(Flow, TheOneBitDesignIsDitheredAndItsFmaxIsTheRoutedOne) {
  SKIP_WITHOUT("ghdl");
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("nextpnr-ice40");
  SKIP_WITHOUT("icepack");
  grey("gris.pgm", 32, 24, 100);
  const Outcome o = flow("icebreaker mono gris.pgm '' salida");
  ASSERT_EQ(o.status, 0) << o.out << o.err;

  const std::string raw = readfile(dir + "/salida/imagen.raw");
  ASSERT_EQ(raw.size(), 32u * 24u);
  long white = 0;
  for (char v : raw) {
    ASSERT_TRUE(uint8_t(v) == 0 || uint8_t(v) == 255) << int(uint8_t(v));
    white += uint8_t(v) == 255;
  }
  EXPECT_NEAR(double(white) / raw.size(), 100.0 / 255, 0.05);

  // nextpnr's log: the Max frequency lines after "Routing complete." are
  // the routed design's.
  const std::string log = readfile(dir + "/salida/nextpnr.log");
  const size_t routed = log.find("Info: Routing complete.");
  ASSERT_NE(routed, std::string::npos) << log;
  const std::regex fmax("Max frequency for clock [^:]*: ([0-9.]+) MHz");
  std::smatch m;
  const std::string before = log.substr(0, routed), after = log.substr(routed);
  ASSERT_TRUE(std::regex_search(after, m, fmax)) << after;
  const std::string post = m[1].str();
  ASSERT_TRUE(std::regex_search(before, m, fmax)) << before;
  const std::string pre = m[1].str();
  EXPECT_NE(o.out.find("Fmax: " + post + " MHz"), std::string::npos)
      << o.out << "\nafter placement: " << pre << ", after routing: " << post;
}

}  // namespace
