// The VGA flow at the sizes a user meets: a photo with no size is fitted
// to the largest size of its aspect, which for a one-bit design on the
// iCEBreaker is a row ROM hundreds of bits wide; every such design must
// route with margin over the pixel clock, and the bitstream must show the
// picture. A route that misses the clock is tried with other placer seeds,
// and its log is kept. The swap takes a picture of any size and aspect;
// a swap or a run that fails says so in an "Error:" line and leaves the
// earlier bitstream as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "flowtest.h"
#include "harness.h"

namespace {

using flowtest::field;
using flowtest::framediff;
using flowtest::vga;
const std::string flowsh = vga + "/flow.sh";
const std::string swapsh = vga + "/swap.sh";
const std::string pixraw = std::string(PIXROM_BIN_DIR) + "/pixraw";

// The PLL's pixel clock, and the margin over it that every design must
// route with: a fifth, so that a design that only just met it (as the wide
// row ROMs did, at 0.97 to 1.09 of the clock) fails.
constexpr double pixelclock = 25.125;
constexpr double margin = 1.2;

class Timing : public flowtest::Flow {
 protected:
  // A PNM of repeatable noise, grey (P5) or colour (P6), named NAME.
  std::string draw(const std::string& name, int columns, int rows, bool grey,
                   unsigned seed = 4321) {
    std::string pnm = std::string(grey ? "P5" : "P6") + "\n" +
                      std::to_string(columns) + " " + std::to_string(rows) +
                      "\n255\n";
    const long samples = long(columns) * rows * (grey ? 1 : 3);
    for (long i = 0; i < samples; ++i) {
      seed = seed * 1103515245u + 12345u;
      pnm += char(seed >> 16);
    }
    writefile(dir + "/" + name, pnm);
    return name;
  }
  std::string file(const std::string& name) {
    return readfile(dir + "/" + name);
  }
};

#define SKIP_WITHOUT_FLOW()        \
  do {                             \
    SKIP_WITHOUT("ghdl");          \
    SKIP_WITHOUT("yosys");         \
    SKIP_WITHOUT("nextpnr-ice40"); \
    SKIP_WITHOUT("icepack");       \
  } while (0)

// A 4:3, a 3:2 and a 16:9 photo with no size, on the iCEBreaker in mono:
// the flow fits each to 256 rows of as many columns as keep its aspect,
// 22, 25 and 29 blocks of 16 columns, the last of them a row with a
// partial piece (457 = 28 x 16 + 9). Each routes with margin; the widest
// bitstream, rebuilt as a netlist, shows its picture pixel for pixel.
TEST_F(Timing, TheAwkwardSizesRouteWithMarginOnTheIcebreakerInMono) {
  SKIP_WITHOUT_FLOW();
  SKIP_WITHOUT("icebox_vlog");
  SKIP_WITHOUT("iverilog");
  struct Case {
    int columns, rows;
    const char* fitted;
    int blocks;
  };
  const Case cases[] = {{640, 480, "343 x 256", 22},
                        {600, 400, "386 x 256", 25},
                        {640, 360, "457 x 256", 29}};
  for (const Case& c : cases) {
    const std::string size =
        std::to_string(c.columns) + "x" + std::to_string(c.rows);
    SCOPED_TRACE(size);
    const std::string folder = "m" + size;
    Outcome o = sh(flowsh + " icebreaker mono " +
                   draw("foto" + size + ".pnm", c.columns, c.rows, true) +
                   " --carpeta " + folder);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("La imagen de " + std::to_string(c.columns) + " x " +
                         std::to_string(c.rows) +
                         " no cabe en la RAM de bloques de la placa "
                         "icebreaker: se reduce a " +
                         c.fitted +
                         ", el mayor tamano con la misma proporcion que "
                         "cabe.\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(field(o.out, "Bloques de RAM: "), c.blocks) << o.out;
    EXPECT_GE(field(o.out, "Fmax: "), margin * pixelclock) << o.out;
    // The report's Fmax is the routed one.
    EXPECT_NE(file(folder + "/nextpnr.log")
                  .find("Max frequency for clock 'pixclk': " +
                        o.out.substr(o.out.find("Fmax: ") + 6, 5)),
              std::string::npos);
  }
  EXPECT_EQ(framediff(flowtest::netlistframe(dir, "m640x360", "icebreaker.pcf"),
                      file("m640x360/imagen.raw"), true, 457, 256),
            "");
}

// The colour and the palette designs at their fit limits on the smaller
// board, all 30 blocks used: a photo of 4:3 with no size.
TEST_F(Timing, EachColourModeAtItsFitLimitRoutesWithMargin) {
  SKIP_WITHOUT_FLOW();
  struct Case {
    const char* mode;
    const char* fitted;
  };
  for (const Case& c :
       {Case{"color", "116 x 88"}, Case{"paleta", "202 x 152"}}) {
    SCOPED_TRACE(c.mode);
    Outcome o = sh(flowsh + " icebreaker " + c.mode + " " +
                   draw("foto.pnm", 800, 600, false) + " --carpeta " + c.mode);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("se reduce a " + std::string(c.fitted) + ","),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Bloques de RAM: 30 de 30\n"), std::string::npos)
        << o.out;
    EXPECT_GE(field(o.out, "Fmax: "), margin * pixelclock) << o.out;
  }
}

// nextpnr stands in as a script that misses the clock on every seed but
// GOOD (none when unset) and runs the real one on that seed. A miss is
// tried again on the next seed, each named; when every seed misses, the
// run fails naming them, keeps nextpnr's whole log beside the folder and
// leaves the earlier result whole; a later good run removes the log.
TEST_F(Timing, AMissedClockIsTriedOnOtherSeedsAndItsLogKept) {
  SKIP_WITHOUT_FLOW();
  const std::string real = findprogram("nextpnr-ice40");
  ASSERT_EQ(sh("mkdir shim").status, 0);
  writefile(dir + "/shim/nextpnr-ice40",
            "#!/bin/bash\n"
            "for a; do [ \"$prev\" != --seed ] || seed=$a; prev=$a; done\n"
            "if [ \"$seed\" != \"${GOOD:-}\" ]; then\n"
            "  echo \"ERROR: Max frequency for clock 'pixclk': 2$seed.50 MHz "
            "(FAIL at 25.12 MHz)\"\n"
            "  exit 1\n"
            "fi\n"
            "exec " +
                real + " \"$@\"\n");
  ASSERT_EQ(sh("chmod +x shim/nextpnr-ice40").status, 0);
  const std::string picture = draw("p.pnm", 4, 2, true);
  const std::string run = "PATH=$PWD/shim:$PATH " + flowsh +
                          " icebreaker mono " + picture + " --carpeta r";
  Outcome o = sh("GOOD=3 " + run);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("Paso: nextpnr\n"
                       "  semilla 1: Fmax 21.50 MHz, por debajo del reloj de "
                       "pixel de 25.125 MHz\n"
                       "  semilla 2: Fmax 22.50 MHz, por debajo del reloj de "
                       "pixel de 25.125 MHz\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(" s (semilla 3)\nPaso: icepack\n"), std::string::npos)
      << o.out;
  EXPECT_NE(file("r/nextpnr.log").find("(PASS at"), std::string::npos);
  const std::string bin = file("r/top.bin");
  ASSERT_GT(bin.size(), 1000u);

  o = sh(run);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("  semilla 4: Fmax 24.50 MHz, por debajo del reloj de "
                       "pixel de 25.125 MHz\n"
                       "Error en el paso nextpnr:\n"
                       "ERROR: Max frequency for clock 'pixclk': 24.50 MHz "
                       "(FAIL at 25.12 MHz)\n"
                       "Error: el diseno no llega al reloj de pixel de 25.125 "
                       "MHz con ninguna de las semillas probadas: 1, 2, 3, 4\n"
                       "El registro entero del paso nextpnr: " +
                       dir + "/r.nextpnr.log\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(file("r.nextpnr.log"),
            "ERROR: Max frequency for clock 'pixclk': 24.50 MHz (FAIL at "
            "25.12 MHz)\n");
  EXPECT_TRUE(file("r/top.bin") == bin);
  EXPECT_EQ(sh("ls -d r.trabajo.* 2>/dev/null").out, "");

  o = sh("GOOD=1 " + run);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(sh("ls r.*.log 2>/dev/null").out, "");
}

// What the flow refuses about where its result goes, before it writes
// anything: a parent folder that does not exist is not made; a folder
// after --tamano is the folder; the result folder follows the umask.
TEST_F(Timing, TheResultFolderIsTheOneNamedAndFollowsTheUmask) {
  SKIP_WITHOUT_FLOW();
  const std::string picture = draw("p.pnm", 4, 2, true);
  Outcome o =
      sh(flowsh + " icebreaker mono " + picture + " --carpeta no/hay/r");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "Error: no existe la carpeta no/hay, donde iria el "
            "resultado no/hay/r\n");
  EXPECT_EQ(sh("ls").out, "p.pnm\n");
  o = sh("umask 027 && " + flowsh + " icebreaker mono " + picture +
         " --tamano 4x2 d4 && stat -c %a d4");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("Imagen: 4 x 2, mono, icebreaker\n"), std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.substr(o.out.size() - 4), "750\n");
  EXPECT_EQ(sh("umask 002 && " + flowsh + " icebreaker mono " + picture +
               " --tamano=4x2 d4 >/dev/null && stat -c %a d4")
                .out,
            "775\n");
  // The PLL's numbers read from its source, or a plain refusal.
  ASSERT_EQ(sh("cp -r " + vga +
               " copia && sed -i 's/DIVF => \"[01]*\"/"
               "DIVF => DIVF_X/' copia/ice40_pll.vhd")
                .status,
            0);
  o = sh("copia/flow.sh icebreaker mono " + picture + " --carpeta otra");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Error: no se lee el parametro DIVF del PLL en " + dir +
                       "/copia/ice40_pll.vhd\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "");
}

// pixraw's suggested size for a picture that fits no board is the size
// the flow fits on the smallest board, for each kind of design: fit.sh's
// largestfit, a separate reading of the same block RAM model, gives it.
// The palette mode warns of its index ROM as the others do.
TEST_F(Timing, PixrawSuggestsTheSizeTheFlowFits) {
  struct Case {
    const char* flags;  // pixraw's
    const char* mode;   // the flow's
    int colours, columns, rows;
  };
  const Case cases[] = {
      {"-d", "mono", 16, 2000, 1000},
      {"-d", "mono", 16, 4000, 3000},
      {"--umbral 9", "mono", 16, 1921, 960},
      {"-c", "color", 16, 800, 600},
      {"-c", "color", 16, 4272, 2848},
      {"-c", "color", 16, 1920, 1080},
      {"-c", "color", 16, 640, 480},
      {"--paleta 16", "paleta", 16, 1000, 750},
      {"--paleta 2", "paleta", 2, 3000, 2000},
      {"--paleta 256", "paleta", 256, 700, 500},
      {"--paleta 5", "paleta", 5, 1500, 400},
  };
  for (const Case& c : cases) {
    const std::string size =
        std::to_string(c.columns) + " " + std::to_string(c.rows);
    SCOPED_TRACE(std::string(c.flags) + " " + size);
    Outcome fit = sh("source " + vga + "/fit.sh && largestfit icebreaker " +
                         c.mode + " " + size + " 640 480 1 " +
                         std::to_string(c.colours) + " && echo ${fit[size]}",
                     30);
    ASSERT_EQ(fit.status, 0) << fit.err;
    const bool grey = std::string(c.mode) == "mono";
    const std::string picture = "p" + std::to_string(c.columns) + "x" +
                                std::to_string(c.rows) +
                                (grey ? ".pgm" : ".ppm");
    writefile(
        dir + "/" + picture,
        std::string(grey ? "P5" : "P6") + "\n" + size + "\n255\n" +
            std::string(size_t(c.columns) * c.rows * (grey ? 1 : 3), '\x50'));
    Outcome o = sh(pixraw + " " + c.flags + " --formato=clave -o r " + picture);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("tamano_sugerido=" + fit.out), std::string::npos)
        << o.out << fit.out;
    if (std::string(c.mode) == "paleta") {
      o = sh(pixraw + " " + c.flags + " -o r " + picture);
      EXPECT_NE(o.out.find("no caben en ninguna placa del proyecto (la mayor, "
                           "Basys 3, tiene 1843200 bits de RAM de bloques); "
                           "con --tamano " +
                           fit.out.substr(0, fit.out.size() - 1) +
                           " caben en la menor, iCEBreaker, de 122880 bits\n"),
                std::string::npos)
          << o.out;
    }
  }
}

// A small tmpfs at DIR/NAME, or an empty string when this system does not
// let the test mount one.
std::string tmpfs(const std::string& dir, const std::string& name,
                  const char* options) {
  const std::string at = dir + "/" + name;
  if (geteuid() != 0 || system(("mkdir -p " + at).c_str()) != 0) return "";
  if (mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0) return "";
  return at;
}

class Swap : public Timing {
 protected:
  void TearDown() override {
    for (const std::string& m : mounts) umount2(m.c_str(), MNT_DETACH);
    Timing::TearDown();
  }
  // The swappable build of NAME as a colour design of 32 x 24 (4:3) on
  // the iCEBreaker.
  void build(const std::string& name) {
    Outcome o = sh(flowsh + " --intercambiable icebreaker color " +
                   draw("b.pnm", 32, 24, false) + " --carpeta " + name);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
  }
  // pixraw's colour raw of PICTURE at SIZE, made here by the test.
  std::string rawof(const std::string& picture, const std::string& size) {
    Outcome o = sh(pixraw + " -c --tamano " + size + " -o ref_" + size + " " +
                   picture + " >/dev/null");
    EXPECT_EQ(o.status, 0) << o.out;
    return file("ref_" + size + ".raw");
  }
  std::vector<std::string> mounts;
};

// A photo of the build's aspect, larger, is resized to the build's size; a
// photo of another aspect is fitted inside it, centred on black, with one
// line saying so, or stretched with --estirar; a picture already of the
// build's size goes as it is. Each is what the routed design shows.
TEST_F(Swap, APictureOfAnySizeOrAspectGoesToTheBuildsSize) {
  SKIP_WITHOUT_FLOW();
  SKIP_WITHOUT("icebram");
  SKIP_WITHOUT("icebox_vlog");
  SKIP_WITHOUT("iverilog");
  build("s");
  // 300 x 100 in 32 x 24: 32 x 11 (10.7 rounded), 6 rows above, 7 below.
  const std::string wide = draw("ancho.pnm", 300, 100, false, 99);
  Outcome o = sh(swapsh + " s " + wide);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out,
            "La imagen de 300 x 100 no tiene la proporcion de la compilacion "
            "(32 x 24): queda en 32 x 11, centrada sobre negro (--estirar la "
            "estira a 32 x 24).\n"
            "Imagen: 32 x 24, color, icebreaker\n"
            "Bitstream: " +
                dir + "/s/top.bin (cargarlo: iceprog " + dir + "/s/top.bin)\n");
  const std::string fitted = rawof(wide, "32x11");
  ASSERT_EQ(fitted.size(), 32u * 11 * 3);
  const std::string centred =
      std::string(6 * 32 * 3, '\0') + fitted + std::string(7 * 32 * 3, '\0');
  EXPECT_TRUE(file("s/imagen.raw") == centred);
  EXPECT_EQ(framediff(flowtest::netlistframe(dir, "s", "icebreaker.pcf"),
                      centred, false, 32, 24),
            "");
  EXPECT_EQ(
      sh("cd s && icepack top.asc again.bin && cmp again.bin top.bin").status,
      0);

  // The options before the folder, the picture, and what pixraw makes
  // of it at 32 x 24 (of a picture of that size, the picture itself).
  struct Case {
    std::string options, picture;
  };
  const Case cases[] = {{"", draw("foto.pnm", 800, 600, false, 7)},
                        {"--estirar ", wide},
                        {"", draw("igual.pnm", 32, 24, false, 8)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + c.picture);
    o = sh(swapsh + " " + c.options + "s " + c.picture);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out.find("proporcion"), std::string::npos) << o.out;
    EXPECT_TRUE(file("s/imagen.raw") == rawof(c.picture, "32x24"));
  }
  EXPECT_EQ(framediff(flowtest::netlistframe(dir, "s", "icebreaker.pcf"),
                      file("s/imagen.raw"), false, 32, 24),
            "");
}

// Each way a swap fails, with its "Error:" line, and the folder's
// bitstream, routed design and picture as they were: a folder on a read-
// only file system, one on a full one, a design whose memory is read in an
// order the swap does not know.
TEST_F(Swap, EachFailureSaysErrorAndKeepsTheBitstream) {
  SKIP_WITHOUT_FLOW();
  SKIP_WITHOUT("icebram");
  build("s");
  const std::string picture = draw("otra.pnm", 64, 48, false, 5);
  // The build's files a swap reads and replaces, on a small tmpfs.
  const std::string copy =
      "cp s/intercambio.txt s/relleno* s/top.asc s/top.bin s/imagen.raw ";
  const std::string ro = tmpfs(dir, "ro", "size=8m");
  const std::string full = tmpfs(dir, "lleno", "size=8m");
  if (ro.empty() || full.empty()) GTEST_SKIP() << "needs root and a tmpfs";
  mounts = {ro, full};
  ASSERT_EQ(sh(copy + "ro/ && " + copy + "lleno/").status, 0);
  ASSERT_EQ(
      mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=8m"),
      0);
  // Full but for a few KiB, fewer than the picture's raw file.
  sh("head -c 8M /dev/zero >lleno/relleno_de_espacio 2>/dev/null");
  ASSERT_EQ(sh("mkdir desconocido && cp s/* desconocido/ && sed -i "
               "'s/:directo/:desconocido/; s/:inverso/:desconocido/' "
               "desconocido/intercambio.txt")
                .status,
            0);
  struct Case {
    std::string folder, says;
  };
  const Case cases[] = {
      {"ro", "Error: no se puede crear una carpeta de trabajo en ro: "},
      {"lleno",
       "Error en el paso pixraw:\nError: el paso pixraw no ha terminado y no "
       "deja registro: la carpeta lleno esta llena o no se puede escribir\n"},
      {"desconocido",
       "Error: no se sabe en que orden lee el diseno la memoria "
       "romrojo8b_imagen_1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string bin = file(c.folder + "/top.bin");
    const std::string asc = file(c.folder + "/top.asc");
    const std::string raw = file(c.folder + "/imagen.raw");
    Outcome o = sh(swapsh + " " + c.folder + " " + picture);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out << o.err;
    // Compared whole, but not printed: they are binary.
    EXPECT_TRUE(file(c.folder + "/top.bin") == bin);
    EXPECT_TRUE(file(c.folder + "/top.asc") == asc);
    EXPECT_TRUE(file(c.folder + "/imagen.raw") == raw);
    EXPECT_EQ(sh("ls -d " + c.folder + "/cambio.* 2>/dev/null").out, "");
  }
}

}  // namespace
