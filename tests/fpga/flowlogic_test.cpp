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
     "#!/bin/bash\necho \"$*\" >>\"${GHDLARGS:-/dev/null}\"\nfor a; do case $a "
     "in -gOUTFILE=*) printf 'P3\\n1 1\\n15\\n0 "
     "0 0\\n' >\"${a#*=}\" ;; esac; done\n"},
    {"yosys",
     "#!/bin/bash\n[ -z \"${YOSYSFAULT:-}\" ] || { echo \"ERROR: "
     "$YOSYSFAULT\"; exit 1; }\ntouch top.json\n"
     "echo '   RAMB18E1  ${BLOCKS:-22}' >stat.txt\n"},
    {"nextpnr-ice40",
     "#!/bin/bash\n"
     "for a; do\n"
     "  [ \"$prev\" != --seed ] || seed=$a\n"
     "  [ \"$prev\" != --asc ] || asc=$a\n"
     "  prev=$a\n"
     "done\n"
     "if [ -n \"${FAULT:-}\" ]; then\n"
     "  printf 'ERROR: %s\\nuno\\ndos\\ntres\\ncuatro\\n' \"$FAULT\"\n"
     "  exit 1\n"
     "fi\n"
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
  ASSERT_EQ(sh("for d in singhdl sinicebram; do mkdir $d; IFS=:; for f in "
               "$PWD/stubs $PATH; do ln -s \"$f\"/* $d/ 2>/dev/null; done; "
               "unset IFS; done; rm -f singhdl/ghdl sinicebram/icebram; "
               "mkdir sinx && touch sinx/pixraw sinx/pixmem sinx/pixmono")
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
      // Each program of each kind of run, the first of them too.
      {"singhdl", "icebreaker mono " + p, "Error: ghdl no esta en el PATH\n"},
      {"sinyosys", "basys3 mono " + p, "Error: yosys no esta en el PATH\n"},
      {"sinicebram", "--intercambiable icebreaker mono " + p,
       "Error: icebram no esta en el PATH\n"},
      {"PIXROM_BIN=sinx", "icebreaker mono " + p,
       "Error: no hay pixraw en la carpeta de PIXROM_BIN ("},
      // The edges of each value, and each option once.
      {"", "--umbral 0 icebreaker mono " + p,
       "Error: umbral no valido: 0 (se espera de 1 a 255)\n"},
      {"", "--umbral 5 --umbral=6 icebreaker mono " + p,
       "Error: --umbral se da dos veces\nUso: "},
      {"", "icebreaker mono " + p + " 32x24 carpeta otra",
       "Error: sobra: otra\nUso: "},
      {"", "--invertir icebreaker color " + p,
       "Error: --umbral y --invertir son del modo mono\n"},
      {"", "--intercambiable icebreaker paleta " + p,
       "Error: --intercambiable no es del modo paleta"},
      // The hint keeps the largest threshold, the inversion and the
      // largest palette.
      {"", "hx8k mono " + wide + " --tamano 512x257 --umbral 255 --invertir",
       "cabe es 512x256: " + flow + "--umbral 255 --invertir hx8k mono " +
           wide + " --tamano 512x256\n"},
      {"", "--colores 256 hx8k paleta " + wide + " 512x257",
       "cabe es 182x90: " + flow + "--colores 256 hx8k paleta " + wide +
           " --tamano 182x90\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string env =
        c.path.rfind("PIXROM_BIN=", 0) == 0
            ? c.path + " PATH=$PWD/stubs:$PATH "
            : "PATH=$PWD/" + (c.path.empty() ? "stubs:$PATH" : c.path) + " ";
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
      // Four colours: a 2-bit lane, and the flash design of four colours.
      {"--colores 4 icebreaker paleta", 800, 600,
       screen + " ni en la RAM de bloques de la placa icebreaker", "287 x 214",
       ", paleta de 4 colores; bloques de RAM necesarios: 30 de 30", 287 * 214,
       12, "--flash --colores 4 icebreaker paleta grande.pnm"},
      // Past the screen alone: no flash design is named.
      {"--simular icebreaker color", 1280, 4, screen, "640 x 3",
       ", color; bloques de RAM necesarios: 6 de 30", 640 * 3 * 3, 0, ""},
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

// A failed step keeps its log beside the result and leaves the earlier
// result as it was; the next good run replaces it whole, under the umask,
// and takes the stale log away.
TEST_F(FlowLogic, AFailedStepKeepsItsLogAndTheEarlierResult) {
  const std::string run = " icebreaker mono foto.pgm --tamano 320x240 r";
  ASSERT_EQ(flow(run).status, 0);
  ASSERT_EQ(sh("touch r/antes").status, 0);
  // Every seed misses the clock: all four are tried, and named.
  Outcome o = sh("GOOD=9 PATH=$PWD/stubs:$PATH " + flowsh + run, 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("  semilla 4: Fmax 24.00 MHz, por debajo del reloj de "
                       "pixel de 25.125 MHz\nError en el paso nextpnr:\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("Error: el diseno no llega al reloj de pixel de 25.125 "
                       "MHz con ninguna de las semillas probadas: 1, 2, 3, "
                       "4\nEl registro entero del paso nextpnr: " +
                       dir + "/r.nextpnr.log\n"),
            std::string::npos)
      << o.out;
  // Any other fault stops at the first seed, with its error and the three
  // lines after it.
  o = sh("FAULT='sin sitio' PATH=$PWD/stubs:$PATH " + flowsh + run, 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Paso: nextpnr\nError en el paso nextpnr:\nERROR: sin "
                       "sitio\nuno\ndos\ntres\nEl registro entero del paso "
                       "nextpnr: " +
                       dir + "/r.nextpnr.log\n"),
            std::string::npos)
      << o.out;
  o = sh("YOSYSFAULT=roto PATH=$PWD/stubs:$PATH " + flowsh + run, 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Paso: yosys\nError en el paso yosys:\nERROR: roto\nEl "
                       "registro entero del paso yosys: " +
                       dir + "/r.yosys.log\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(sh("ls r/antes; ls -d r*").out,
            "r/antes\nr\nr.nextpnr.log\nr.yosys.log\n");
  o = sh("umask 027 && PATH=$PWD/stubs:$PATH " + flowsh + run, 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(sh("ls -d r* && stat -c %a r && ls r/antes 2>&1").out,
            "r\n750\nls: cannot access 'r/antes': No such file or directory\n");
}

// A hint names the flow as the user runs it, pixrom-vga where that is on
// the PATH, and quotes the picture's name for the shell.
TEST_F(FlowLogic, AHintNamesTheInstalledCommandAndQuotesThePicture) {
  const std::string wide = grey(512, 257);
  ASSERT_EQ(sh("mv " + wide + " 'mi foto.pgm' && ln -s " + flowsh +
               " stubs/pixrom-vga")
                .status,
            0);
  Outcome o = sh("PATH=$PWD/stubs:$PATH " + flowsh +
                     " hx8k mono 'mi foto.pgm' --tamano 512x257",
                 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("cabe es 512x256: pixrom-vga hx8k mono mi\\ foto.pgm "
                       "--tamano 512x256\n"),
            std::string::npos)
      << o.out;
}

// A picture that fits exactly is kept as it is; one so small that GHDL
// writes it as logic is built; an interchangeable one-bit picture is
// narrowed to a multiple of 4 columns by itself.
TEST_F(FlowLogic, APictureThatFitsIsKeptAndAnOddOneNarrowed) {
  const std::string full = grey(480, 241);
  Outcome o = flow("--simular icebreaker mono " + full + " --carpeta e");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("no cabe"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Imagen: 480 x 241, mono; bloques de RAM necesarios: "
                       "30 de 30 ("),
            std::string::npos)
      << o.out;
  o = flow("icebreaker color " + grey(2, 2) + " --carpeta t");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("Imagen: 2 x 2, color; bloques de RAM necesarios: 0 de "
                       "30 ("),
            std::string::npos)
      << o.out;
  o = flow("--intercambiable icebreaker mono " + grey(37, 20) + " --carpeta i");
  EXPECT_NE(o.out.find("La imagen de 37 x 20 no cabe en un diseno mono "
                       "intercambiable: se reduce a 36 x 20, el mayor tamano "
                       "con la misma proporcion que cabe.\nPaso: pixraw\n"),
            std::string::npos)
      << o.out;
}

// fittable.sh's rows: a design built, with its blocks, Fmax and Yosys's
// time; one the flow refuses as too large, said so.
TEST_F(FlowLogic, TheFitTableSaysWhatEachRowGot) {
  Outcome o = sh("PATH=$PWD/stubs:$PATH " + vga +
                     "/fittable.sh tabla 'icebreaker color 2x2' 'icebreaker "
                     "mono 640x480' | sort",
                 60);
  ASSERT_EQ(o.status, 0) << o.out;
  o.out = std::regex_replace(o.out, std::regex("[0-9]+\\.[0-9] s"), "T s");
  EXPECT_EQ(o.out.rfind("| icebreaker | color | 2x2 | 22 de 30 | 51.00 MHz | "
                        "T s |\n| icebreaker | mono | 640x480 | no cabe: ",
                        0),
            0u)
      << o.out;
}

// swap.sh on a build of a known shape (stand-ins for icebram and icepack):
// a picture of the build's aspect is resized to it, one of another is
// centred on black, --estirar stretches it, and a palette design is
// refused.
TEST_F(FlowLogic, TheSwapFitsThePictureToTheBuild) {
  ASSERT_EQ(sh("mkdir b p && printf '%s\\n' placa=icebreaker modo=mono "
               "columnas=32 filas=24 'pixraw=--umbral 100' "
               "memorias=rom1b_imagen:32:256:24:directo >b/intercambio.txt && "
               "echo asc >b/relleno.asc && echo 0 >b/relleno_rom1b_imagen.hex "
               "&& sed s/=mono/=paleta/ b/intercambio.txt >p/intercambio.txt")
                .status,
            0);
  const std::string swap = "PATH=$PWD/stubs:$PATH " + vga + "/swap.sh ";
  const std::string done =
      "Imagen: 32 x 24, mono, icebreaker\nBitstream: " + dir +
      "/b/top.bin (cargarlo: iceprog " + dir + "/b/top.bin)\n";
  const std::string white(32 * 24, '\xff');
  Outcome o = sh(swap + "b " + grey(64, 48), 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, done);
  EXPECT_EQ(readfile(dir + "/b/imagen.raw"), white);
  EXPECT_EQ(readfile(dir + "/b/top.bin"), "bin\n");
  // 64 x 21 is 32 x 11 at the build's width: 6 rows of black above, 7 below.
  o = sh(swap + "b " + grey(64, 21), 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out,
            "La imagen de 64 x 21 no tiene la proporcion de la compilacion (32 "
            "x 24): queda en 32 x 11, centrada sobre negro (--estirar la "
            "estira a 32 x 24).\n" +
                done);
  EXPECT_EQ(readfile(dir + "/b/imagen.raw"), std::string(32 * 6, '\0') +
                                                 std::string(32 * 11, '\xff') +
                                                 std::string(32 * 7, '\0'));
  o = sh(swap + "--estirar b " + grey(16, 24), 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, done);
  EXPECT_EQ(readfile(dir + "/b/imagen.raw"), white);
  o = sh(swap + "p " + grey(16, 24), 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.rfind("Error: un diseno de paleta no se intercambia", 0), 0u)
      << o.out;
}

// What a later picture needs of a build, in intercambio.txt: pixraw's
// flags whole (the threshold's value, the inversion, which the picture
// shows) and the memories of the ROMs.
TEST_F(FlowLogic, TheBuildKeepsWhatTheNextPictureNeeds) {
  const std::string p = grey(64, 48);
  Outcome o =
      flow("--umbral 100 --invertir icebreaker mono " + p + " --carpeta m");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(
      readfile(dir + "/m/intercambio.txt"),
      "placa=icebreaker\nmodo=mono\ncolumnas=64\nfilas=48\n"
      "pixraw=--umbral 100 --invertir\nmemorias=rom1b_imagen:64:48:48:\n");
  // Every sample (120) is white at 100, and black inverted.
  EXPECT_EQ(readfile(dir + "/m/imagen.raw"), std::string(64 * 48, '\0'));
  // An index of 256 colours is the whole 8-bit word, not a lane of it.
  const std::string small = grey(16, 12);
  o = flow("--colores 256 icebreaker paleta " + small + " --carpeta q");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(readfile(dir + "/q/intercambio.txt")
                .find("\nmemorias=rom8b_imagen:8:192:192:\n"),
            std::string::npos);
  // The preview simulates the board's own design: the Basys 3's on its
  // 100 MHz clock, a pixel every 4, and the palette's colour count.
  o = sh("GHDLARGS=$PWD/ghdl.args PATH=$PWD/stubs:$PATH " + flowsh +
             " --simular --colores 4 basys3 paleta " + small + " --carpeta s",
         60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(readfile(dir + "/ghdl.args")
                .find("-r --std=08 vga_capture_tb -gCOLUMNS=16 -gROWS=12 "
                      "-gCLOCKS=4 -gCOLORS=4 -gOUTFILE=frame.ppm"),
            std::string::npos)
      << readfile(dir + "/ghdl.args");
  // The Basys 3's words are checked against the picture's: the stand-in
  // GHDL writes none, and the build stops there.
  o = flow("basys3 mono " + small + " --carpeta v");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Paso: palabras\nError en el paso palabras:\n"),
            std::string::npos)
      << o.out;
  // A palette of 256 colours needs no flash design, the iCEBreaker's
  // streams 16 at most.
  o = flow("--colores 256 icebreaker paleta " + grey(512, 257) + " 512x257");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.find("Toda la pantalla"), std::string::npos) << o.out;
}

// The flash flow through the stand-ins: a picture wider than the mode
// shows fitted to it by its side that is too long, what the next picture
// needs in flash.txt, and the next picture's palette in place.
TEST_F(FlowLogic, TheFlashFlowFitsThePictureAndKeepsItsMode) {
  std::string wide = "P6\n330 100\n255\n" + std::string(330 * 100 * 3, '\x60');
  writefile(dir + "/ancha.ppm", wide);
  // The flash flow routes on nextpnr's own seed, which the stand-in
  // takes for 0.
  auto flash = [&](const std::string& args) {
    return sh("GOOD=0 PATH=$PWD/stubs:$PATH " + flowsh + " --flash " + args,
              60);
  };
  Outcome o = flash("icebreaker color ancha.ppm --carpeta fc");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("La imagen de 330 x 100 no cabe en el modo color de la "
                       "flash, que muestra hasta 320 x 240: se reduce a 320 x "
                       "96, el mayor tamano con la misma proporcion que "
                       "cabe.\n"),
            std::string::npos)
      << o.out;
  o = flash(
      "--umbral 100 --invertir icebreaker mono foto.pgm "
      "--carpeta fm");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(readfile(dir + "/fm/flash.txt"),
            "placa=icebreaker\nmodo=mono\ncolores=16\numbral=100\n"
            "invertir=true\n");
  o = flash("--colores 4 icebreaker paleta color.ppm --carpeta fp");
  ASSERT_EQ(o.status, 0) << o.out;
  const std::string before = readfile(dir + "/fp/imagen_paleta.raw");
  writefile(dir + "/otra.ppm",
            "P6\n8 8\n255\n" + std::string(8 * 8 * 3, '\x20'));
  o = sh(vga + "/flashimage.sh otra.ppm fp", 60);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(readfile(dir + "/fp/imagen_paleta.raw"), before);
  EXPECT_EQ(readfile(dir + "/fp/imagen.raw").size(), 64u);
}

// readmem.awk's padding for icebram: each memory a whole number of 256
// words deep, a memory of exactly 256 words as it is, one of 200 with 56
// zero words after its own.
TEST_F(FlowLogic, ReadmemPadsEachMemoryToWholePieces) {
  std::string v;
  for (const int words : {256, 200}) {
    v += "module rom" + std::to_string(words) + "(a, d);\n  reg [3:0] mem[" +
         std::to_string(words - 1) + ":0] ; // memory\n  initial begin\n";
    for (int i = 0; i < words; ++i) {
      v += "    mem[" + std::to_string(i) + "] = 4'b0101;\n";
    }
    v += "  end\nendmodule\n";
  }
  writefile(dir + "/in.v", v);
  Outcome o = sh("awk -v lane=0 -v pad=256 -f " + vga +
                     "/readmem.awk in.v && wc -l <rom256.mem && grep -c "
                     "'^0101$' rom200.mem && grep -c '^0000$' rom200.mem",
                 60);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "module rom256(a, d);\n  reg [3:0] mem[255:0] ; // memory\n"
            "  initial $readmemb(\"rom256.mem\", mem);\nendmodule\n"
            "module rom200(a, d);\n  reg [3:0] mem[255:0] ; // memory\n"
            "  initial $readmemb(\"rom200.mem\", mem);\nendmodule\n"
            "256\n200\n56\n");
}

}  // namespace
