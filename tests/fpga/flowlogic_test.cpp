// The VGA flow's own logic, in about a second: its command line, its fit
// of a picture, its retries of the placer's seeds and its report, with
// stand-ins for GHDL, Yosys, nextpnr and icepack on the PATH that do no
// synthesis but leave what the flow reads of them. The real tools' part is
// proven by the fpga tests; these catch a fault in the script itself.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "flowtest.h"
#include "harness.h"

namespace {

using flowtest::vga;
const std::string flowsh = vga + "/flow.sh";

// nextpnr's stand-in reports the blocks of BLOCKS (default 22) and misses
// the pixel clock on every seed below GOOD (default 1), then writes its
// .asc; the others write the files the flow looks for.
const char* const stubs[][2] = {
    {"ghdl", "#!/bin/bash\nexit 0\n"},
    {"yosys",
     "#!/bin/bash\ntouch top.json\n"
     "echo '   RAMB18E1  ${BLOCKS:-22}' >stat.txt\n"},
    {"nextpnr-ice40",
     "#!/bin/bash\n"
     "for a; do\n"
     "  [ \"$prev\" != --seed ] || seed=$a\n"
     "  [ \"$prev\" != --asc ] || asc=$a\n"
     "  prev=$a\n"
     "done\n"
     "echo \"Info:         ICESTORM_LC:   700/  5280    13%\"\n"
     "echo \"Info:        ICESTORM_RAM:    ${BLOCKS:-22}/    30    73%\"\n"
     "if ((seed < ${GOOD:-1})); then\n"
     "  echo \"ERROR: Max frequency for clock 'pixclk': 2$seed.00 MHz (FAIL "
     "at 25.12 MHz)\"\n"
     "  exit 1\n"
     "fi\n"
     "echo \"Info: Max frequency for clock 'pixclk': 5$seed.00 MHz (PASS at "
     "25.12 MHz)\"\n"
     "echo asc >\"$asc\"\n"},
    {"icepack", "#!/bin/bash\necho bin >\"$2\"\n"},
};

class FlowLogic : public flowtest::Flow {
 protected:
  void SetUp() override {
    flowtest::Flow::SetUp();
    // The folder first: writefile does not make it.
    ASSERT_EQ(sh("mkdir stubs").status, 0);
    for (const auto& stub : stubs) {
      writefile(dir + "/stubs/" + stub[0], stub[1]);
    }
    ASSERT_EQ(sh("chmod +x stubs/*").status, 0);
    // A grey picture of 640 x 480, a colour one of 800 x 600.
    writefile(dir + "/foto.pgm",
              "P5\n640 480\n255\n" + std::string(640 * 480, '\x60'));
    writefile(dir + "/color.ppm",
              "P6\n800 600\n255\n" + std::string(800 * 600 * 3, '\x60'));
  }
  // The flow with the stand-ins first on the PATH, its step times made T.
  Outcome flow(const std::string& args) {
    Outcome o = sh("PATH=$PWD/stubs:$PATH " + flowsh + " " + args, 60);
    o.out = std::regex_replace(o.out, std::regex("(  |: )[0-9]+\\.[0-9] s"),
                               "$1T s");
    return o;
  }
};

// A 4:3 picture with no size is fitted to 343 x 256 on the iCEBreaker in
// mono, and the report is nextpnr's numbers.
TEST_F(FlowLogic, APictureIsFittedAndTheReportIsNextpnrs) {
  Outcome o = flow("icebreaker mono foto.pgm --carpeta r");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out,
            "Paso: pixraw\n  T s\n"
            "La imagen de 640 x 480 no cabe en la RAM de bloques de la placa "
            "icebreaker: se reduce a 343 x 256, el mayor tamano con la misma "
            "proporcion que cabe.\n"
            "Paso: pixraw\n  T s\n"
            "Imagen: 343 x 256, mono; bloques de RAM necesarios: 22 de 30 "
            "(SB_RAM40_4K, 4 Kbit)\n"
            "Paso: rom\n  T s\nPaso: ghdl\n  T s\nPaso: yosys\n  T s\n"
            "Paso: nextpnr\n  T s (semilla 1)\nPaso: icepack\n  T s\n"
            "Vista de la pantalla: " +
                dir +
                "/r/vista.png\n"
                "Imagen: 343 x 256, mono, icebreaker\n"
                "Bloques de RAM: 22 de 30\n"
                "Celdas logicas (LUT): 700 de 5280\n"
                "Fmax: 51.00 MHz (reloj de pixel 25.125 MHz)\n"
                "Yosys: T s\n"
                "Bitstream: " +
                dir + "/r/top.bin (cargarlo: iceprog " + dir + "/r/top.bin)\n");
}

// A miss on seeds 1 and 2 is named and retried; the Fmax reported is the
// seed that met the clock.
TEST_F(FlowLogic, AMissIsRetriedOnTheNextSeed) {
  Outcome o = sh("GOOD=3 PATH=$PWD/stubs:$PATH " + flowsh +
                     " icebreaker mono foto.pgm --tamano 320x240 r320",
                 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("Paso: nextpnr\n"
                       "  semilla 1: Fmax 21.00 MHz, por debajo del reloj de "
                       "pixel de 25.125 MHz\n"
                       "  semilla 2: Fmax 22.00 MHz, por debajo del reloj de "
                       "pixel de 25.125 MHz\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Fmax: 53.00 MHz (reloj de pixel 25.125 MHz)\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(sh("ls -d r320 r320.*").out, "r320\n");
}

// An 800 x 600 colour photo on the HX8K: past the screen and the board,
// fitted to 116 x 88 in 30 of its 32 blocks.
TEST_F(FlowLogic, APictureLargerThanTheScreenIsFittedToBoth) {
  Outcome o = sh("BLOCKS=30 PATH=$PWD/stubs:$PATH " + flowsh +
                     " hx8k color color.ppm --carpeta c",
                 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("La imagen de 800 x 600 no cabe en la pantalla de 640 "
                       "x 480 ni en la RAM de bloques de la placa hx8k: se "
                       "reduce a 116 x 88, el mayor tamano con la misma "
                       "proporcion que cabe.\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Imagen: 116 x 88, color, hx8k\nBloques de RAM: 30 de "
                       "32\n"),
            std::string::npos)
      << o.out;
}

}  // namespace
