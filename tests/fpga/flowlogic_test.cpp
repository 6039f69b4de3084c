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

// ghdl's stand-in writes a frame of one black pixel where a simulation
// is asked for; nextpnr's stand-in reports the blocks of BLOCKS (default 22)
// and misses the pixel clock on every seed below GOOD (default 1), then writes
// its .asc; the others write the files the flow looks for.
const char* const stubs[][2] = {
    {"ghdl",
     "#!/bin/bash\nfor a; do case $a in -gOUTFILE=*) printf 'P3\\n1 1\\n15\\n0 "
     "0 0\\n' >\"${a#*=}\" ;; esac; done\n"},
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
    {"icebram", "#!/bin/bash\ncat\n"},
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
  // A grey picture of that size, its name.
  std::string grey(int columns, int rows) {
    const std::string name =
        "g" + std::to_string(columns) + "x" + std::to_string(rows) + ".pgm";
    writefile(dir + "/" + name, "P5\n" + std::to_string(columns) + " " +
                                    std::to_string(rows) + "\n255\n" +
                                    std::string(size_t(columns) * rows, 'x'));
    return name;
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
            "Toda la pantalla, leida de la flash de la placa: " +
                flowsh +
                " --flash icebreaker mono foto.pgm\n"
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

// The mistakes a new user makes, each refused before any step with what
// was wrong; a wrong word is followed by the usage. PATH may lack a
// program: "sinyosys" and "sinpython" are PATHs of links to everything
// on it (the stand-ins first) but yosys or python3.
TEST_F(FlowLogic, EachMistakeSaysWhatWasWrong) {
  // The flow looks for the programs a run needs before the picture.
  const std::string p = grey(64, 48);
  const std::string tall = grey(257, 480);
  const std::string wide = grey(512, 257);
  const std::string odd = grey(37, 20);
  // One ln a folder, the first of a name kept, as the PATH finds it.
  ASSERT_EQ(sh("for d in sinyosys sinpython; do mkdir $d; IFS=:; for f in "
               "$PWD/stubs $PATH; do ln -s \"$f\"/* $d/ 2>/dev/null; done; "
               "unset IFS; done; rm -f sinyosys/yosys sinpython/python3*; "
               "true")
                .status,
            0);
  struct Case {
    std::string path, args, says;
  };
  const std::string flow = flowsh + " ";
  const Case cases[] = {
      {"", "icebraker mono " + p,
       "Error: placa desconocida: icebraker (se espera icebreaker, hx8k o "
       "basys3)\nUso: "},
      {"", "icebreaker colour " + p,
       "Error: modo desconocido: colour (se espera mono, color o "
       "paleta)\nUso: "},
      {"", "--tamanno 32x24 icebreaker mono " + p,
       "Error: opcion desconocida: --tamanno\nUso: "},
      {"", "icebreaker mono", "Error: faltan la placa, el modo o la imagen\n"},
      {"", "icebreaker mono " + p + " 32x24 --tamano 32x24",
       "Error: el tamano se da dos veces: 32x24 y --tamano\n"},
      {"", "icebreaker mono " + p + " --tamano",
       "Error: falta el valor de --tamano\n"},
      {"", "--umbral 256 icebreaker mono " + p,
       "Error: umbral no valido: 256 (se espera de 1 a 255)\n"},
      {"", "--umbral=100 icebreaker color " + p,
       "Error: --umbral y --invertir son del modo mono\n"},
      {"", "--colores 16 icebreaker mono " + p,
       "Error: --colores es de un diseno de paleta, no de mono\n"},
      {"", "--colores 1 icebreaker mono " + p,
       "Error: numero de colores no valido: 1 (se espera de 2 a 256)\n"},
      {"", "--simular --intercambiable icebreaker mono " + p,
       "Error: --simular y --intercambiable no van juntas\n"},
      {"", "--intercambiable basys3 mono " + p,
       "Error: --intercambiable es de las placas iCE40"},
      // The largest that fits, with the user's own file and options:
      // 512 x 256 is within a pixel of 512 x 257 at one scale, 256 x 480
      // of 257 x 480.
      {"", "hx8k mono " + wide + " --tamano 512x257 --umbral 99",
       "cabe es 512x256: " + flow + "--umbral 99 hx8k mono " + wide +
           " --tamano 512x256\n"},
      {"", "hx8k mono " + tall + " --tamano=257x480 --carpeta otra",
       "cabe es 256x480: " + flow + "hx8k mono " + tall +
           " --tamano 256x480 --carpeta otra\n"},
      // icebram reads 4-bit digits: 36 x 20 is the largest of the aspect.
      {"", "--intercambiable icebreaker mono " + odd + " 37x20",
       "Error: un diseno mono intercambiable tiene un numero de columnas "
       "multiplo de 4 (icebram lee cifras de 4 bits). El mayor tamano con la "
       "misma proporcion que vale es 36x20: " +
           flow + "--intercambiable icebreaker mono " + odd +
           " --tamano 36x20\n"},
      // The preview needs no Yosys, and python3 is looked for first.
      {"sinpython", "--simular icebreaker mono " + p,
       "Error: python3 no esta en el PATH\n"},
      {"sinyosys", "icebreaker mono " + p, "Error: yosys no esta en el PATH\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string env =
        "PATH=$PWD/" + (c.path.empty() ? "stubs:$PATH" : c.path) + " ";
    Outcome o = sh(env + flow + c.args, 60);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out << o.err;
    EXPECT_EQ(o.out.find("Paso: rom"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(sh("ls -d vga-* otra* 2>/dev/null").out, "");
  }
}

// Without a size, a picture past the screen or the board is fitted by the
// flow itself, in one line: along the side that is too long for the screen,
// its aspect kept (the Basys 3's one-bit design holds the whole screen, so
// that the screen alone limits it: 640 x 241 is of the aspect of 1280 x 480
// at a scale just above 1/2, 640 x 33 of 2000 x 100 just above 0.32); to
// the board's blocks (30 of 16 columns by 256 rows hold 480 x 241 at 2:1);
// at a palette's colour count, with the real pixraw (800 x 600 on the UP5K
// at 16 colours becomes 202 x 152, 30704 4-bit indices of the 30 blocks'
// 30720, as TheFitCheckCountsTheIndexBits works out).
TEST_F(FlowLogic, APicturePastTheScreenOrTheBoardIsFittedByItself) {
  SKIP_WITHOUT("python3");
  struct Case {
    std::string run;
    int columns, rows;
    std::string why, fitted, report;
    size_t raw, palette;
    std::string flash;  // the flash design's command, where it streams
  };
  const std::string screen = "la pantalla de 640 x 480";
  const Case cases[] = {
      {"--simular basys3 mono", 1280, 480, screen, "640 x 241", ", mono;",
       640 * 241, 0, ""},
      {"--simular basys3 mono", 480, 960, screen, "241 x 480", ", mono;",
       241 * 480, 0, ""},
      {"--simular basys3 mono", 2000, 100, screen, "640 x 33", ", mono;",
       640 * 33, 0, ""},
      {"--simular basys3 mono", 100, 2000, screen, "25 x 480", ", mono;",
       25 * 480, 0, ""},
      {"--simular basys3 mono", 1280, 960, screen, "640 x 480", ", mono;",
       640 * 480, 0, ""},
      {"--simular icebreaker mono", 512, 256,
       "la RAM de bloques de la placa icebreaker", "480 x 241",
       ", mono; bloques de RAM necesarios: 30 de 30", 480 * 241, 0,
       "--flash icebreaker mono grande.pnm"},
      {"BLOCKS=30 icebreaker paleta", 800, 600,
       screen + " ni en la RAM de bloques de la placa icebreaker", "202 x 152",
       ", paleta de 16 colores; bloques de RAM necesarios: 30 de 30", 202 * 152,
       48, "--flash --colores 16 icebreaker paleta grande.pnm"},
  };
  for (const Case& c : cases) {
    const std::string size =
        std::to_string(c.columns) + " x " + std::to_string(c.rows);
    SCOPED_TRACE(c.run + " " + size);
    const bool colour = c.run.find("paleta") != std::string::npos;
    std::string pnm = std::string(colour ? "P6" : "P5") + "\n" +
                      std::to_string(c.columns) + " " + std::to_string(c.rows) +
                      "\n255\n";
    unsigned seed = 7;
    for (int i = 0; i < c.columns * c.rows * (colour ? 3 : 1); ++i) {
      seed = seed * 1103515245u + 12345u;
      pnm += colour ? char(seed >> 16) : char(200);
    }
    writefile(dir + "/grande.pnm", pnm);
    const size_t blank = c.run.find(' ');
    const std::string env = c.run.rfind("BLOCKS", 0) == 0
                                ? c.run.substr(0, blank + 1)
                                : std::string();
    const std::string args = env.empty() ? c.run : c.run.substr(blank + 1);
    Outcome o = sh(env + "PATH=$PWD/stubs:$PATH " + flowsh + " " + args +
                       " grande.pnm --carpeta salida",
                   60);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("La imagen de " + size + " no cabe en " + c.why +
                         ": se reduce a " + c.fitted +
                         ", el mayor tamano con la misma proporcion que "
                         "cabe.\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Imagen: " + c.fitted + c.report), std::string::npos)
        << o.out;
    // Past the board's blocks, the design that reads the picture from the
    // board's flash is named, as a command that runs when pasted.
    const std::string hint =
        "Toda la pantalla, leida de la flash de la placa: ";
    if (c.flash.empty()) {
      EXPECT_EQ(o.out.find(hint), std::string::npos) << o.out;
    } else {
      EXPECT_NE(o.out.find(hint + flowsh + " " + c.flash + "\n"),
                std::string::npos)
          << o.out;
    }
    EXPECT_EQ(readfile(dir + "/salida/imagen.raw").size(), c.raw);
    if (c.palette > 0) {
      EXPECT_EQ(readfile(dir + "/salida/imagen_paleta.raw").size(), c.palette);
    }
  }
}

}  // namespace
