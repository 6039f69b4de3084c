// The palette design (vga_indexed): one whole frame, simulated in GHDL and
// rebuilt from the syncs and colour pins, must show at every pixel the
// palette's colour at the pixel's index, on the pixel clock and through
// the Basys 3's 100 MHz wrapper, a whole 640 x 480 screen included; the
// flow must refuse a bad colour count in words, before it synthesises; the
// fit check must count the index's bits; the design must route on the
// iCE40 boards at the pixel clock with the index ROM in the blocks the
// check counted, and the bitstream itself, rebuilt as a netlist, must show
// the palette at the indices; the Basys 3 must take a whole screen of 16
// colours.
//
// The flow's runs take their pixraw from a stand-in that writes the index
// and palette files the test chose, so that what the design shows is known
// apart from any quantiser; one test runs the real pixraw --paleta.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "flowtest.h"
#include "harness.h"

namespace {

using flowtest::field;
using flowtest::vga;
const std::string flowsh = vga + "/flow.sh";
const std::string bin = PIXROM_BIN_DIR;

struct Picture {
  int columns, rows, colors;
};

std::string str(int n) { return std::to_string(n); }
std::string sizeof_(const Picture& p) {
  return str(p.columns) + "x" + str(p.rows);
}

// pixraw --paleta as far as the flow uses it: NAME.raw and NAME_paleta.raw
// copied from the files beside the picture, and the keys. A --tamano must
// be the size of those files, as the test's pictures need no resizing;
// --vista is taken and its PNG, which nothing here reads, left unwritten.
const char standin[] = R"(#!/bin/bash
set -e
while [ $# -gt 0 ]; do
  case $1 in
    --paleta) colors=$2; shift 2 ;;
    --tamano) size=$2; shift 2 ;;
    -o) name=$2; shift 2 ;;
    --formato=clave) shift ;;
    --vista) shift 2 ;;
    -*) echo "Error: opcion no admitida: $1"; exit 1 ;;
    *) picture=$1; shift ;;
  esac
done
base=${picture%.pnm}
cp "$base.indices" "$name.raw"
cp "$base.paleta" "${name}_paleta.raw"
read -r columns rows <"$base.size"
if [ -n "$size" ] && [ "$size" != "${columns}x$rows" ]; then
  echo "Error: el sustituto no cambia el tamano a $size"
  exit 1
fi
printf 'columnas=%s\nfilas=%s\nraw=%s.raw\nnombre=%s\n' \
  "$columns" "$rows" "$name" "$name"
printf 'paleta=%s_paleta.raw\ncolores=%s\n' "$name" "$colors"
)";

class Indexed : public testing::Test {
 public:
  void SetUp() override {
    dir = scratchdir();
    std::filesystem::create_directory(dir + "/bin");
    writefile(dir + "/bin/pixraw", standin);
    std::filesystem::permissions(dir + "/bin/pixraw",
                                 std::filesystem::perms::owner_all);
    for (const char* tool : {"pixmono", "pixeltriad", "pixmem"}) {
      std::filesystem::create_symlink(bin + "/" + tool, dir + "/bin/" + tool);
    }
    env.set("PIXROM_BIN", dir + "/bin");
  }
  void TearDown() override { keepordelete(dir); }

  Outcome sh(const std::string& command, int seconds = 300) {
    return flowtest::bash(dir, command, seconds);
  }

  // The picture's index and palette files as repeatable noise, every index
  // below the colour count, and a picture file for the flow to find;
  // returns the picture's name.
  std::string draw(const Picture& p, const std::string& name = "imagen") {
    unsigned seed = 12345u + unsigned(p.colors);
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 16;
    };
    std::string indices, palette;
    for (int i = 0; i < p.columns * p.rows; ++i) {
      indices += char(next() % unsigned(p.colors));
    }
    for (int i = 0; i < 3 * p.colors; ++i) palette += char(next());
    writefile(dir + "/" + name + ".indices", indices);
    writefile(dir + "/" + name + ".paleta", palette);
    writefile(dir + "/" + name + ".size",
              str(p.columns) + " " + str(p.rows) + "\n");
    writefile(dir + "/" + name + ".pnm", "P5\n1 1\n255\n\x01");
    return name + ".pnm";
  }

  // The flow on the picture into FOLDER, with the colour count named.
  Outcome flow(const std::string& board, const Picture& p,
               const std::string& folder, const std::string& options = "") {
    return sh(flowsh + " " + options + " " + board + " paleta " + draw(p) +
                  " --carpeta " + folder + " --colores " + str(p.colors),
              600);
  }

  std::string dir;
  Env env;
};

// The frame a monitor must show: at each pixel of the picture, drawn at the
// largest whole scale that fits 640 x 480 and centred, the top 4 bits of
// the palette's colour at the pixel's index; black around it.
std::vector<int> expectedframe(const std::string& indices,
                               const std::string& palette, int columns,
                               int rows) {
  const int s = std::min(640 / columns, 480 / rows);
  const int x0 = (640 - columns * s) / 2, y0 = (480 - rows * s) / 2;
  std::vector<int> frame(640 * 480 * 3, 0);
  for (int y = 0; y < rows * s; ++y) {
    for (int x = 0; x < columns * s; ++x) {
      const size_t index = uint8_t(indices[size_t(y / s) * columns + x / s]);
      for (int k = 0; k < 3; ++k) {
        frame[((y0 + y) * 640 + x0 + x) * 3 + k] =
            uint8_t(palette[3 * index + k]) >> 4;
      }
    }
  }
  return frame;
}

// What a frame comparison found: pixels that differ, pixels of the picture
// (not black border) that match.
struct Match {
  int differ = 0, picture = 0;
  std::string first;  // where the first difference is, or what is wrong
};

Match comparepixels(const std::string& ppmtext, const std::string& indices,
                    const std::string& palette, const Picture& p) {
  Match m;
  std::istringstream ppm(ppmtext);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  ppm >> magic >> w >> h >> maxval;
  if (magic != "P3" || w != 640 || h != 480 || maxval != 15) {
    m.differ = -1;
    m.first = "not a 640 x 480 plain PPM: " + ppmtext.substr(0, 40);
    return m;
  }
  const std::vector<int> want =
      expectedframe(indices, palette, p.columns, p.rows);
  const int s = std::min(640 / p.columns, 480 / p.rows);
  const int x0 = (640 - p.columns * s) / 2, y0 = (480 - p.rows * s) / 2;
  for (int i = 0; i < 640 * 480; ++i) {
    bool same = true;
    for (int k = 0; k < 3; ++k) {
      int v = -1;
      ppm >> v;
      same = same && v == want[3 * i + k];
    }
    const int x = i % 640, y = i / 640;
    const bool inside =
        x >= x0 && x < x0 + p.columns * s && y >= y0 && y < y0 + p.rows * s;
    if (!same && m.differ++ == 0) {
      m.first = "the first at x " + str(x) + ", y " + str(y);
    }
    if (same && inside) ++m.picture;
  }
  return m;
}

// The frame of a folder that holds imagen.raw, imagen_paleta.raw and
// frame.ppm: every pixel right, and all of the picture's shown.
void expectthepalette(const std::string& folder, const Picture& p) {
  const int s = std::min(640 / p.columns, 480 / p.rows);
  const Match m = comparepixels(readfile(folder + "/frame.ppm"),
                                readfile(folder + "/imagen.raw"),
                                readfile(folder + "/imagen_paleta.raw"), p);
  EXPECT_EQ(m.differ, 0) << m.first;
  EXPECT_EQ(m.picture, p.columns * s * p.rows * s);
  // The proof's count, for the record.
  std::cout << "  " << sizeof_(p) << ", " << p.colors
            << " colores: " << m.picture << " pixeles de la imagen iguales, "
            << m.differ << " distintos de 307200\n";
}

// The ROMs of the test's own files, the design and the bench analysed and
// one frame captured with the given clocks a pixel. With more than one,
// the Basys 3's wrapper with its enable one clock in that many: the
// wrapper's own 4, or the same wrapper with another count.
Outcome simulate(Indexed& t, const Picture& p, int clocks) {
  const std::string c = str(p.columns), r = str(p.rows);
  const std::string constant = "constant DIVIDE : positive := 4;";
  std::string wrapper = readfile(vga + "/basys3.vhd");
  const size_t at = wrapper.find(constant);
  EXPECT_NE(at, std::string::npos);
  if (clocks > 1 && at != std::string::npos) {
    wrapper.replace(at, constant.size(),
                    "constant DIVIDE : positive := " + str(clocks) + ";");
  }
  writefile(t.dir + "/wrapper.vhd", wrapper);
  return t.sh(
      "rm -f work-obj08.cf && cp imagen.indices imagen.raw && "
      "cp imagen.paleta imagen_paleta.raw && " +
          bin + "/pixmono 8 " + c + " " + r + " imagen >/dev/null && " + bin +
          "/pixeltriad 8 " + str(p.colors) +
          " 1 imagen_paleta >/dev/null && ghdl -a --std=08 rom8b_imagen.vhd "
          "romred8b_imagen_paleta.vhd romgreen8b_imagen_paleta.vhd "
          "romblue8b_imagen_paleta.vhd " +
          vga + "/vga_pkg.vhd " + vga + "/vga_timing.vhd " + vga +
          "/vga_scan.vhd " + vga + "/vga_indexed.vhd wrapper.vhd " + vga +
          "/vga_capture_tb.vhd && ghdl -e --std=08 vga_capture_tb && "
          "ghdl -r --std=08 vga_capture_tb -gCOLUMNS=" +
          c + " -gROWS=" + r + " -gCOLORS=" + str(p.colors) + " -gCLOCKS=" +
          str(clocks) + " -gOUTFILE=frame.ppm --ieee-asserts=disable-at-0",
      600);
}

// On a 25 MHz pixel clock (clocks 1) the syncs wait two pixels more for
// the index register and the palette; through the Basys 3's wrapper
// (clocks 4) the colour is there within the pixel; with 2 or 3 clocks a
// pixel it comes on the next pixel's clocks. Index widths of 1 to 8 bits,
// and a count of colours that is no power of two.
TEST_F(Indexed, ASimulatedFrameIsThePaletteAtTheIndices) {
  SKIP_WITHOUT("ghdl");
  struct Run {
    Picture p;
    int clocks;
  };
  const Run runs[] = {{{37, 21, 16}, 1},  {{37, 21, 16}, 4}, {{37, 21, 16}, 2},
                      {{37, 21, 16}, 3},  {{20, 15, 5}, 1},  {{16, 12, 2}, 4},
                      {{24, 18, 256}, 1}, {{1, 1, 3}, 1}};
  for (const Run& run : runs) {
    SCOPED_TRACE(sizeof_(run.p) + ", " + str(run.p.colors) + " colours, " +
                 str(run.clocks) + " clocks");
    draw(run.p);
    Outcome o = simulate(*this, run.p, run.clocks);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    expectthepalette(dir, run.p);
  }
}

// The whole screen of 16 colours through the Basys 3's wrapper on its
// 100 MHz clock: 307200 indices, each a pixel of its own.
TEST_F(Indexed, TheBasys3ShowsAWholeScreenOf16Colours) {
  SKIP_WITHOUT("ghdl");
  const Picture p{640, 480, 16};
  draw(p);
  Outcome o = simulate(*this, p, 4);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  expectthepalette(dir, p);
}

// A colour count outside 2 to 256, one that is not a plain number, none
// after --colores, or one for another variant: refused in words with
// status 1 before pixraw runs, leaving no folder; and files from pixraw
// that do not hold the palette it was asked for stop the flow before the
// ROM tools read them.
TEST_F(Indexed, TheFlowRefusesABadColourCount) {
  const std::string picture = draw({8, 6, 16});
  struct Case {
    std::string args, says;
  };
  const std::string bad = "Error: numero de colores no valido: ";
  const std::string range = " (se espera de 2 a 256)\nUso: ";
  const Case cases[] = {
      {"--colores 1", bad + "1" + range},
      {"--colores 257", bad + "257" + range},
      {"--colores 0", bad + "0" + range},
      {"--colores 1000", bad + "1000" + range},
      {"--colores 016", bad + "016" + range},
      {"--colores 16x", bad + "16x" + range},
      {"--colores -4", bad + "-4" + range},
      {"--colores ''", bad + range},
      {"--colores=300", bad + "300" + range},
      {"--colores", "Error: falta el valor de --colores\nUso: "},
      {"--colores 4 --colores 8", "Error: --colores se da dos veces\nUso: "},
      // Its palette is in logic, which icebram cannot change.
      {"--colores 4 --intercambiable",
       "Error: --intercambiable no es del modo paleta: su paleta esta en "
       "logica, que icebram no puede cambiar, y otra imagen trae otra "
       "paleta\nUso: "},
      {"--umbral 100", "Error: --umbral y --invertir son del modo mono\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o =
        sh(flowsh + " icebreaker paleta " + picture + " '' salida " + c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out << o.err;
    EXPECT_EQ(o.out.find("Paso: "), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(sh("ls -d salida* 2>/dev/null").out, "");
  }
  for (const char* variant : {"mono", "color"}) {
    SCOPED_TRACE(variant);
    Outcome o = sh(flowsh + " hx8k " + variant + " " + picture +
                   " '' salida --colores 16");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(std::string("Error: --colores es de un diseno de "
                                     "paleta, no de ") +
                         variant + "\nUso: "),
              std::string::npos)
        << o.out;
    EXPECT_EQ(sh("ls -d salida* 2>/dev/null").out, "");
  }

  // A palette short of its last colour, and an index file a pixel short:
  // the ROM tools would read the missing samples as 255.
  for (const char* cut : {"imagen.paleta", "imagen.indices"}) {
    SCOPED_TRACE(cut);
    draw({8, 6, 16});
    const std::string whole = readfile(dir + "/" + cut);
    writefile(dir + "/" + cut, whole.substr(0, whole.size() - 1));
    Outcome o = sh(flowsh + " --simular icebreaker paleta " + picture +
                   " '' salida --colores 16");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("Error: pixraw no ha escrito una paleta de 16 "
                         "colores para 8 x 6 pixeles"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("Paso: rom"), std::string::npos) << o.out;
    EXPECT_EQ(sh("ls -d salida* 2>/dev/null").out, "");
  }
}

// A size given past the block RAM is refused before synthesis, with the
// largest size that fits at the same colour count, in a command that
// names it and the user's own file. The counts by hand: the UP5K's 30
// blocks hold 1024 indices of 4 bits each, 30720 in all: 202 x 152 at 4:3
// (30704; 203 x 152 is 30856); at 256 colours 512 of 8 bits each, 15360:
// 142 x 108 (15336, within a pixel of 4:3; 143 x 107 is 15301).
TEST_F(Indexed, APictureTooLargeForTheBoardIsRefusedAtItsColourCount) {
  struct Case {
    Picture p;
    std::string says;
  };
  const std::string cmd = flowsh + " --colores ";
  const std::string rest = " icebreaker paleta imagen.pnm --tamano ";
  const Case cases[] = {
      {{640, 480, 16},
       "bloques de RAM necesarios: 300 de 30 (SB_RAM40_4K, 4 Kbit)\n"
       "Error: la imagen no cabe en la RAM de bloques de la placa "
       "icebreaker. El mayor tamano con la misma proporcion que cabe es "
       "202x152: " +
           cmd + "16" + rest +
           "202x152 --carpeta salida\n"
           "Toda la pantalla, leida de la flash de la placa: " +
           flowsh + " --flash --colores 16 icebreaker paleta imagen.pnm\n"},
      {{320, 240, 256},
       "El mayor tamano con la misma proporcion que cabe es 142x108: " + cmd +
           "256" + rest + "142x108 --carpeta salida\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.colors);
    Outcome o = flow("icebreaker", c.p, "salida", "--tamano " + sizeof_(c.p));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Paso: rom"), std::string::npos) << o.out;
    EXPECT_EQ(sh("ls -d salida* 2>/dev/null").out, "");
  }
}

// fit.sh's count for the palette rows of the fit table and a few more,
// each worked out by hand from the block shapes: an index of N colours is
// stored 1, 2, 4 or 8 bits wide, the narrowest that holds N - 1; an iCE40
// block holds 4096 of 1 bit (which Yosys lays out in its 2048 x 2 shape),
// 2048 of 2, 1024 of 4 or 512 of 8; on the Artix-7, by the RAMB18's aspect
// ratios, 16384 of 1, 8192 of 2, 4096 of 4 or 2048 of 8 (in its 9-bit
// shape), as Vivado lays out the index lane it is given; a RAMB36 holds
// twice as many and counts as two. An index ROM of 32 bits or fewer is
// logic. A size is of 4:3 when one scale gives both sides within a pixel.
TEST_F(Indexed, TheFitCheckCountsTheIndexBits) {
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case cases[] = {
      // The table's rows: the largest 4:3 sizes, 99.6% of the blocks or
      // more, and the whole screen on the Artix-7 at 4 and 16 colours.
      {"largestfit hx8k paleta 640 480 640 480 1 4", "295x222"},  // 65490/65536
      {"largestfit hx8k paleta 640 480 640 480 1 16",
       "210x156"},  // 32760/32768
      {"largestfit hx8k paleta 640 480 640 480 1 256", "147x111"},      // 16317
      {"largestfit icebreaker paleta 640 480 640 480 1 4", "287x214"},  // 61418
      {"largestfit icebreaker paleta 640 480 640 480 1 16",
       "202x152"},  // 30704
      {"largestfit icebreaker paleta 640 480 640 480 1 256",
       "142x108"},  // 15336
      {"largestfit basys3 paleta 640 480 640 480 1 4", "640x480"},
      {"largestfit basys3 paleta 640 480 640 480 1 16", "640x480"},
      // 204624 8-bit indices of the 100 RAMB18's 204800.
      {"largestfit basys3 paleta 640 480 640 480 1 256", "522x392"},
      // 16 colours by default.
      {"largestfit icebreaker paleta 640 480", "202x152"},
      {"blocks hx8k paleta 208 156 16", "32"},
      {"blocks hx8k paleta 209 157 16", "33"},
      {"blocks icebreaker paleta 285 214 4", "30"},
      // 307200 indices: 8192 of 2 bits a RAMB18, 37.5; 4096 of 4, 75; 2048
      // of 8, 150.
      {"blocks basys3 paleta 640 480 4", "38"},
      {"blocks basys3 paleta 640 480 16", "75"},
      {"blocks basys3 paleta 640 480 256", "150"},
      {"blocks basys3 paleta 522 392 256", "100"},
      {"blocks basys3 paleta 523 392 256", "101"},
      // 1200 indices of 4 bits, or 2048 of 8, fit one RAMB18; 2049 do not;
      // 16384 of 1 bit fit one, 16385 take two.
      {"blocks basys3 paleta 40 30 16", "1"},
      {"blocks basys3 paleta 2048 1 256", "1"},
      {"blocks basys3 paleta 2049 1 256", "2"},
      {"blocks basys3 paleta 128 128 2", "1"},
      {"blocks basys3 paleta 16385 1 2", "2"},
      // 4 indices of 8 bits, 32 bits, are logic; 5 take a block.
      {"blocks hx8k paleta 2 2 16", "0"},
      {"blocks basys3 paleta 4 1 16", "0"},
      {"blocks hx8k paleta 5 1 16", "1"},
      // 3072 indices: 5 colours' 3 bits stored in 4, 3 colours' 2 in 2, 17
      // colours' 5 in 8; 4096 1-bit indices (2 colours) in a block, 4160
      // in two.
      {"blocks hx8k paleta 64 48 5", "3"},
      {"blocks hx8k paleta 64 48 2", "1"},
      {"blocks hx8k paleta 64 64 2", "1"},
      {"blocks hx8k paleta 65 64 2", "2"},
      {"blocks hx8k paleta 64 48 3", "2"},
      {"blocks hx8k paleta 64 48 17", "6"},
      {"blocks hx8k paleta 64 48 256", "6"},
      {"romlane paleta 2", "1"},
      {"romlane paleta 4", "2"},
      {"romlane paleta 5", "4"},
      {"romlane paleta 16", "4"},
      {"romlane paleta 17", "8"},
      {"romlane paleta 256", "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each function leaves its answer in its variable.
    const std::string call = c.call;
    const char* answer =
        call.find("largestfit") != std::string::npos ? "${fit[size]}"
        : call.find("blocks") != std::string::npos   ? "${fit[blocks]}"
                                                     : "${fit[lane]}";
    Outcome o =
        sh("source " + vga + "/fit.sh && " + call + " && echo " + answer, 30);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, std::string(c.answer) + "\n");
  }
}

// To a bitstream on both iCE40 boards at the pixel clock, the index ROM in
// the blocks the fit check counted (the palette in logic), and the frame
// of the routed netlist the palette at the indices: 16 colours on the
// iCEBreaker (4-bit indices), 256 on the HX8K (8-bit indices, the largest
// palette in logic). Two colours store 4096 1-bit indices in a block.
TEST_F(Indexed, TheIce40DesignsRouteAndTheBitstreamShowsThePalette) {
  for (const char* program : {"yosys", "nextpnr-ice40", "icepack",
                              "icebox_vlog", "iverilog", "ghdl"}) {
    SKIP_WITHOUT(program);
  }
  struct Run {
    const char* board;
    const char* pins;
    Picture p;
    int blocks;  // by hand, as in TheFitCheckCountsTheIndexBits
    bool frame;
  };
  const Run runs[] = {
      {"icebreaker", "icebreaker.pcf", {64, 48, 16}, 3, true},
      {"hx8k", "hx8k.pcf", {40, 30, 256}, 3, true},
      {"icebreaker", "icebreaker.pcf", {64, 64, 2}, 1, false},
      // The UP5K's slow block RAM output: the index register keeps the
      // palette's lookup of 256 colours inside the pixel clock.
      {"icebreaker", "icebreaker.pcf", {40, 30, 256}, 3, false},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(std::string(run.board) + " " + str(run.p.colors));
    const std::string folder = std::string(run.board) + str(run.p.colors);
    Outcome o = flow(run.board, run.p, folder);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Imagen: " + str(run.p.columns) + " x " +
                         str(run.p.rows) + ", paleta de " + str(run.p.colors) +
                         " colores, " + run.board),
              std::string::npos)
        << o.out;
    EXPECT_GE(field(o.out, "Fmax: "), 25.175) << o.out;
    EXPECT_EQ(field(o.out, "necesarios: "), run.blocks) << o.out;
    EXPECT_EQ(field(o.out, "Bloques de RAM: "), run.blocks) << o.out;
    EXPECT_GT(readfile(dir + "/" + folder + "/top.bin").size(), 100000u);
    if (!run.frame) continue;
    flowtest::netlistframe(dir, folder, run.pins);
    expectthepalette(dir + "/" + folder, run.p);
  }
}

// Through Yosys's synth_xilinx: a small picture's index ROM in one RAMB18,
// the palette in logic and not in LUT RAM, and the Vivado command; the
// whole screen of 16 colours in the 75 RAMB18 the 7-series rules count for
// Vivado (4096 4-bit indices a RAMB18), of the 100, and in the 68 of
// Yosys's own mapping (34 RAMB36 of 4096 x 9, the parity bits filled).
TEST_F(Indexed, TheBasys3TakesAWholeScreenOf16Colours) {
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("ghdl");
  struct Run {
    Picture p;
    int rules, yosys;
  };
  for (const Run& run :
       {Run{{40, 30, 16}, 1, 1}, Run{{640, 480, 16}, 75, 68}}) {
    SCOPED_TRACE(sizeof_(run.p));
    const std::string folder = "basys3" + sizeof_(run.p);
    Outcome o = flow("basys3", run.p, folder);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(field(o.out, "o medio RAMB36E1): "), run.yosys) << o.out;
    EXPECT_EQ(field(o.out, "necesarios: "), run.rules) << o.out;
    EXPECT_EQ(field(o.out, "los que pide Vivado: "), run.rules) << o.out;
    const std::string stat = readfile(dir + "/" + folder + "/stat.txt");
    EXPECT_EQ(stat.find("RAM32M"), std::string::npos) << "ROM in LUT RAM";
    EXPECT_EQ(stat.find("RAM64M"), std::string::npos) << "ROM in LUT RAM";
    EXPECT_NE(
        o.out.find("vivado -mode batch -source " + vga + "/basys3_build.tcl\n"),
        std::string::npos)
        << o.out;
    // updatemem cannot change a palette in LUTs: no such command offered.
    EXPECT_EQ(o.out.find("basys3_update.tcl"), std::string::npos) << o.out;
  }
}

// The preview of the palette design is the palette at the indices, through
// basys3_board with its enable; the Vivado script reads the palette
// design's top.v and .mem files, the palette's memories marked for LUTs and
// the index lane for block RAM, and the memory map names the index lane
// alone (in tclsh, against stand-ins for Vivado's commands); updatemem is
// refused, as it cannot change the palette.
TEST_F(Indexed, ThePreviewAndTheVivadoScriptTakeThePalette) {
  SKIP_WITHOUT("ghdl");
  SKIP_WITHOUT("python3");
  SKIP_WITHOUT("yosys");
  SKIP_WITHOUT("tclsh");
  const Picture p{30, 20, 7};
  Outcome o = flow("basys3", p, "vista", "--simular");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Diseno simulado: basys3_board"), std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(dir + "/vista/frame.png").substr(0, 8),
            "\x89PNG\r\n\x1a\n");
  expectthepalette(dir + "/vista", p);

  o = flow("basys3", p, "vivado");
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  // 7 colours: 3-bit indices in 4-bit lanes, of which the design reads the
  // lowest; each palette ROM's 8-bit words in two lanes, all six marked.
  const std::string top = readfile(dir + "/vivado/top.v");
  const std::string mark = "  (* rom_style = \"distributed\" *)\n";
  size_t marks = 0;
  for (size_t at = top.find(mark); at != std::string::npos;
       at = top.find(mark, at + 1)) {
    ++marks;
    const size_t line = at + mark.size();
    const std::string next = top.substr(line, top.find('\n', line) - line);
    EXPECT_NE(next.find("// memory"), std::string::npos) << next;
  }
  EXPECT_EQ(marks, 6u) << top;
  for (const char* file :
       {"rom8b_imagen_0.mem", "rom8b_imagen_1.mem",
        "romrojo8b_imagen_paleta_0.mem", "romazul8b_imagen_paleta_1.mem"}) {
    const size_t at = top.find(std::string("$readmemb(\"") + file);
    ASSERT_NE(at, std::string::npos) << file;
    const size_t decl = top.rfind("\n", top.rfind("\n", at) - 1);
    const bool marked =
        decl >= mark.size() &&
        top.compare(decl + 1 - mark.size(), mark.size(), mark) == 0;
    EXPECT_EQ(marked, std::string(file).find("paleta") != std::string::npos)
        << file;
  }

  writefile(dir + "/vivado.tcl", R"(
cd vivado
set log {}
proc need {file} {
  if {![file exists $file]} { error "no existe $file" }
}
proc read_verilog {args} { foreach f $args { need $f; lappend ::log $f } }
proc read_mem {args} {
  foreach f [join $args] { need $f; lappend ::log $f }
}
proc read_xdc {file} { need $file }
proc synth_design {args} { lappend ::log "synth $args" }
# One block RAM for whatever memory is asked for, its name the pattern's.
proc get_cells {args} {
  regexp {NAME =~ \*(\S+)_reg\*$} [lindex $args end] -> reg
  lappend ::log "cells $reg"
  return [list image/romi/${reg}_reg]
}
proc get_property {name cell} {
  return [dict get {LOC RAMB18_X0Y0 PRIMITIVE_TYPE BMEM.bram.RAMB18E1
    ram_addr_begin 0 ram_addr_end 599 ram_slice_begin 0 ram_slice_end 3} \
    $name]
}
foreach cmd {opt_design place_design route_design report_utilization
             report_timing_summary} {
  proc $cmd {args} {}
}
proc write_bitstream {args} {
  set f [open [lindex $args end] w]; puts $f bitstream; close $f
}
set argv {}
source )" + vga + R"(/basys3_build.tcl
puts [join $log "\n"]
)");
  o = sh("tclsh vivado.tcl", 60);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const std::string names = readfile(dir + "/vivado/memorias.txt");
  const std::string reg =
      names.substr(names.find("rom8b_imagen_0 ") + 15,
                   names.find(' ', names.find("rom8b_imagen_0 ") + 15) -
                       names.find("rom8b_imagen_0 ") - 15);
  for (const std::string& line :
       {std::string("top.v"), std::string("rom8b_imagen_0.mem"),
        std::string("romverde8b_imagen_paleta_1.mem"),
        std::string("synth -top basys3_board -part xc7a35tcpg236-1"),
        "cells " + reg}) {
    EXPECT_NE(o.out.find(line + "\n"), std::string::npos) << line << "\n"
                                                          << o.out;
  }
  EXPECT_EQ(o.out.find("vga_indexed.vhd"), std::string::npos) << o.out;
  // The index lane alone, 600 words of 4 bits: bytes 0 to 299.
  const std::string mmi = readfile(dir + "/vivado/top.mmi");
  EXPECT_NE(mmi.find("<Processor Endianness=\"Little\" "
                     "InstPath=\"rom8b_imagen_0\">\n    <AddressSpace "
                     "Name=\"rom8b_imagen_0\" Begin=\"0\" End=\"299\">"),
            std::string::npos)
      << mmi;
  EXPECT_EQ(mmi.find("<Processor", mmi.find("<Processor") + 1),
            std::string::npos)
      << mmi;

  // Nor does swap.sh take a palette build, of either board.
  o = sh(vga + "/swap.sh vivado imagen.pnm", 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error: un diseno de paleta no se intercambia: su "
                       "paleta esta en logica, que icebram y updatemem no "
                       "pueden cambiar, y otra imagen trae otra paleta."),
            std::string::npos)
      << o.out;
  EXPECT_EQ(readfile(dir + "/vivado/imagen.raw").size(), 600u);

  writefile(dir + "/vivado/otra.raw", std::string(600, '\x02'));
  o = sh("cd vivado && tclsh " + vga + "/basys3_update.tcl otra.raw", 60);
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("el diseno de paleta no se cambia con updatemem"),
            std::string::npos)
      << o.out << o.err;
}

// The real pixraw --paleta under the flow: what the design shows is the
// palette that pixraw chose, at the indices it wrote, each below the count.
TEST_F(Indexed, TheFlowShowsWhatPixrawChose) {
  SKIP_WITHOUT("ghdl");
  SKIP_WITHOUT("python3");
  Outcome help = sh(bin + "/pixraw --help", 30);
  if (help.out.find("--paleta") == std::string::npos) {
    GTEST_SKIP() << "this pixraw has no --paleta";
  }
  env.set("PIXROM_BIN", bin);
  // Bands of colour with a gradient across them.
  const Picture p{48, 32, 8};
  std::string pnm = "P6\n48 32\n255\n";
  for (int y = 0; y < p.rows; ++y) {
    for (int x = 0; x < p.columns; ++x) {
      pnm += char(y < 16 ? 255 - 5 * x : 0);
      pnm += char(y >= 8 && y < 24 ? 4 * x : 32);
      pnm += char(y >= 16 ? 200 : 5 * x);
    }
  }
  writefile(dir + "/bandas.ppm", pnm);
  Outcome o = sh(flowsh + " --simular icebreaker paleta bandas.ppm '' real " +
                     "--colores 8",
                 600);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  const std::string indices = readfile(dir + "/real/imagen.raw");
  ASSERT_EQ(indices.size(), size_t(p.columns * p.rows));
  ASSERT_EQ(readfile(dir + "/real/imagen_paleta.raw").size(), 24u);
  EXPECT_LT(uint8_t(*std::max_element(
                indices.begin(), indices.end(),
                [](char a, char b) { return uint8_t(a) < uint8_t(b); })),
            8);
  expectthepalette(dir + "/real", p);
}

}  // namespace
