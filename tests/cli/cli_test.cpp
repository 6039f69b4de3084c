// End-to-end runs of both tools: console text, exit status and every file
// they leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "credit.h"
#include "deadline.h"
#include "harness.h"
#include "oracle.h"

namespace {

const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const std::string faultshim = PIXROM_FAULTSHIM;

std::string usage(const std::string& name) {
  return "Uso: " + name +
         " NumBits NumeroDeColumnas NumeroDeFilas NombreFicheroRaw \n"
         " Argumentos: \n"
         "      -NumBits: \n"
         "          1: si quieres una ROM de una imagen binaria en blanco y "
         "negro,\n"
         "             1 bit por pixel\n"
         "          8: si quieres una ROM de una imagen en escala de grises\n"
         "             8 bits por pixel\n"
         "      -NumeroDeColumnas: \n"
         "           El numero de columnas de la imagen\n"
         "      -NumeroDeFilas: \n"
         "           El numero de filas de la imagen\n"
         "      -NombreFicheroRaw: \n"
         "           El nombre del fichero raw (sin extension)\n";
}

std::string report(int64_t n, int64_t w) {
  return "Numero de direcciones: " + std::to_string(n) +
         "\nNumero de bits de la direcciones direcciones: " +
         std::to_string(w) + "\n";
}

/// The files a run of tool in mode writes for base.
std::vector<std::string> outputs(const std::string& tool, char mode,
                                 const std::string& base) {
  return romfiles(tool == pixeltriad, mode, base);
}

/// Empty when a run of tool in mode over raw left, for base, exactly the
/// files the oracle expects; otherwise where the first one differs.
std::string oraclediff(const std::string& dir, const std::string& tool,
                       char mode, const std::string& raw, int32_t columns,
                       int32_t rows, const std::string& base) {
  const std::vector<const RomName*> names =
      romnamesof(tool == pixeltriad, mode);
  const int planes = int(names.size());
  for (int k = 0; k < planes; ++k) {
    const std::string f = names[k]->fileprefix + base + ".vhd";
    const std::string diff = firstdiff(
        readfile(dir + "/" + f), expectedrom(*names[k], raw, planes, k, columns,
                                             rows, base, pixromcredit));
    if (!diff.empty()) return f + " " + diff;
  }
  return "";
}

/// The golden files hold a marker where the build's credit text goes.
std::string withcredit(const std::string& text) {
  const std::string line = std::string("------- ") + pixromcredit + " -----\n";
  const std::string marker = "------- @PIXROM_CREDIT@ -----\n";
  size_t at = text.find(line);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + marker + text.substr(at + line.size());
}

class Cli : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }

  Outcome run(const std::string& tool, const std::vector<std::string>& args,
              rlim_t fsizelimit = testfsizelimit) {
    return runtool(tool, args, dir, fsizelimit);
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }

  std::string dir;
};

// The skip is one statement: an else after it belongs to the if before it.
TEST(Harness, SkipWithoutIsOneStatement) {
  bool elsetaken = false;
  if (std::getenv("PATH") == nullptr)
    SKIP_WITHOUT("sh");
  else
    elsetaken = true;
  EXPECT_TRUE(elsetaken);
}

TEST_F(Cli, WrongArgumentCountsPrintTheUsage) {
  const std::vector<std::vector<std::string>> argsets = {
      {}, {"1", "2", "3"}, {"1", "2", "3", "4", "5"}, {"8"}};
  for (const std::string& tool : {pixmono, pixeltriad}) {
    for (const auto& args : argsets) {
      Outcome o = run(tool, args);
      EXPECT_EQ(o.out, usage(tool));
      EXPECT_EQ(o.status, 1);
    }
  }
  EXPECT_TRUE(listdir(dir).empty());
}

TEST_F(Cli, UsageShowsTheInvocationNameAsGiven) {
  Outcome o = launch({pixmono, {"a name/pix%smono"}, dir});
  EXPECT_EQ(o.out, usage("a name/pix%smono"));
  EXPECT_EQ(o.status, 1);
}

TEST_F(Cli, EmptyArgumentVectorShowsAnEmptyName) {
  for (const std::string& tool : {pixmono, pixeltriad}) {
    Outcome o = launch({tool, {}, dir});
    EXPECT_EQ(o.out, usage(""));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.signal, 0);
  }
}

TEST_F(Cli, UnknownModeIsAnErrorBeforeAnythingElse) {
  writefile(path("img.raw"), "\x01\x02");
  for (const std::string& tool : {pixmono, pixeltriad}) {
    for (const char* mode : {"2", "-1", " 1", "", "x8", "0"}) {
      Outcome o = run(tool, {mode, "2", "1", "img"});
      EXPECT_EQ(o.out, "Error: el primer argumento solo puede ser 1 u 8\n")
          << "mode '" << mode << "'";
      EXPECT_EQ(o.status, 1);
    }
  }
  EXPECT_EQ(listdir(dir), std::vector<std::string>{"img.raw"});
}

struct Conversion {
  const char* golden;  // folder of the expected files under tests/golden
  bool color;
  const char* mode;
  const char* columns;
  const char* rows;
  std::string raw;
  int64_t n, w;  // the geometry report
};

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The 2 x 2 images: greyscale 00 FF / 80 7F; colour one RGB group a pixel.
const std::string gray2x2 = bytes({0x00, 0xff, 0x80, 0x7f});
const std::string rgb2x2 = bytes(
    {0xff, 0x00, 0x80, 0x7f, 0x80, 0x01, 0x00, 0xff, 0xff, 0x80, 0x7f, 0x00});

const Conversion conversions[] = {
    {"gray1_2x2", false, "1", "2", "2", gray2x2, 2, 1},
    {"gray8_2x2", false, "8", "2", "2", gray2x2, 4, 2},
    {"gray1_2x2", false, "16", "2", "2", gray2x2, 2, 1},
    {"gray8_2x2", false, "8bits", "2px", " 2", gray2x2, 4, 2},
    {"color1_2x2", true, "1", "2", "2", rgb2x2, 2, 1},
    {"color8_2x2", true, "8", "2", "2", rgb2x2, 4, 2},
    // The only entry of a table needs the named aggregate.
    {"gray1_onerow", false, "1", "4", "1", bytes({0x80, 0x00, 0xff, 0x7f}), 1,
     0},
    {"gray8_onepixel", false, "8", "1", "1", "\xc8", 1, 0},
    {"color1_onerow", true, "1", "2", "1",
     bytes({0x80, 0x00, 0xff, 0x7f, 0x01, 0x90}), 1, 0},
    {"color8_onepixel", true, "8", "1", "1", "\x0d\x0a\x1a", 1, 0},
    {"gray8_onecolumn", false, "8", "1", "3", "\x0d\x0a\x1a", 3, 2},
    // Empty and negative counts: an empty table, and the width of no words.
    {"gray1_zerorows", false, "1", "3", "0", "\x01", 0, INT32_MIN},
    {"gray8_negativerows", false, "8", "3", "-2", "\x01", -6, INT32_MIN},
    {"color8_zerocolumns", true, "8", "0", "3", "\x01", 0, INT32_MIN},
    {"gray1_zerocolumns", false, "1", "0", "2", "\x01", 2, 1},
    {"color1_negativecolumns", true, "1", "-1", "2", "", 2, 1},
    // Missing samples read as 255.
    {"gray1_empty", false, "1", "3", "2", "", 2, 1},
    {"gray8_short", false, "8", "2", "2", bytes({0x00, 0x10, 0x20}), 4, 2},
    {"color8_short", true, "8", "2", "1", bytes({0x00, 0x10, 0x20, 0x30}), 2,
     1},
    {"color1_empty", true, "1", "2", "2", "", 2, 1},
    // Bytes after the image are never read.
    {"gray8_2x2", false, "8", "2", "2", gray2x2 + "\x55\x66", 4, 2},
};

TEST_F(Cli, ConversionsWriteExactlyTheExpectedFiles) {
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(std::string(c.golden) + " mode " + c.mode);
    removetree(dir);
    std::filesystem::create_directory(dir);
    writefile(path("img.raw"), c.raw);
    const std::string& tool = c.color ? pixeltriad : pixmono;
    Outcome o = run(tool, {c.mode, c.columns, c.rows, "img"});
    EXPECT_EQ(o.out, report(c.n, c.w));
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> files = outputs(tool, c.mode[0], "img");
    for (const std::string& f : files) {
      EXPECT_EQ(
          goldendiff(withcredit(file(f)), std::string(c.golden) + "/" + f), "");
    }
    // The golden files and the oracle, written apart, must agree.
    EXPECT_EQ(oraclediff(dir, tool, c.mode[0], c.raw, std::atoi(c.columns),
                         std::atoi(c.rows), "img"),
              "");
    files.push_back("img.raw");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(listdir(dir), files);
  }
}

// Images far larger than any stream buffer, whole and cut short in the
// middle, so that every refill and flush falls inside a table.
TEST_F(Cli, LargeImagesComeOutWholeAcrossEveryBufferBoundary) {
  const int columns = 733, rows = 411;
  const std::string raw = noise(3 * columns * rows, 12345);
  for (size_t keep : {raw.size(), raw.size() / 2 + 1}) {
    for (const std::string& tool : {pixmono, pixeltriad}) {
      const int planes = tool == pixmono ? 1 : 3;
      std::string input =
          raw.substr(0, std::min(keep, raw.size() / 3 * planes));
      writefile(path("big.raw"), input);
      for (char mode : {'1', '8'}) {
        SCOPED_TRACE(tool + " " + mode + " of " + std::to_string(input.size()));
        Outcome o = run(tool, {std::string(1, mode), std::to_string(columns),
                               std::to_string(rows), "big"});
        ASSERT_EQ(o.status, 0) << o.out;
        EXPECT_EQ(oraclediff(dir, tool, mode, input, columns, rows, "big"), "");
      }
    }
  }
}

TEST_F(Cli, BaseNameEndingInRawIsLookedUpWithASecondExtension) {
  writefile(path("foto.raw"), "\x01");
  Outcome o = run(pixmono, {"8", "1", "1", "foto.raw"});
  EXPECT_EQ(o.out, report(1, 0) + openfailure("foto.raw.raw"));
  EXPECT_EQ(o.status, 1);
}

TEST_F(Cli, CountsPastThe32BitRangeAreClamped) {
  struct Case {
    const char* mode;
    const char* columns;
    const char* rows;
    int64_t n, w;
  } cases[] = {
      {"1", "5", "99999999999", INT32_MAX, 31},
      {"1", "5", "-99999999999", INT32_MIN, INT32_MIN},
      {"8", "65536", "65536", 0, INT32_MIN},  // the product wraps to 0
      {"8", "65536", "32769", -2147418112, INT32_MIN},
      {"8", "4294967296", "1", INT32_MAX, 31},
  };
  for (const Case& c : cases) {
    Outcome o = run(pixmono, {c.mode, c.columns, c.rows, "none"});
    EXPECT_EQ(o.out, report(c.n, c.w) + openfailure("none.raw"));
    EXPECT_EQ(o.status, 1);
  }
}

// A colour run reads its raw file once into a few shared blocks that the
// three planes' threads take in turn; an image of many more blocks than
// that, converted a few times over, exercises every hand-over between them.
TEST_F(Cli, ColorImagesOfManySharedBlocksComeOutWhole) {
  const int columns = 1100, rows = 800;
  const std::string raw = noise(3 * columns * rows, 777);
  writefile(path("big.raw"), raw);
  for (char mode : {'1', '8'}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string("mode ") + mode + ", round " +
                   std::to_string(round));
      Outcome o =
          run(pixeltriad, {std::string(1, mode), std::to_string(columns),
                           std::to_string(rows), "big"});
      ASSERT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(oraclediff(dir, pixeltriad, mode, raw, columns, rows, "big"),
                "");
    }
  }
}

// A raw file that is a pipe hands over at most a pipe buffer a read, far
// less than a block, and here at first only a byte or two a read: the
// tools must read on to the image's end. A colour run whose threads cannot
// all start, or that has no memory for the shared blocks, converts on the
// calling thread three samples at a time, carrying over the part of a
// pixel that each such read leaves.
TEST_F(Cli, ARawFileThatIsAPipeConverts) {
  const int columns = 733, rows = 411;
  const std::string raw = noise(3 * columns * rows, 4242);
  struct Case {
    const std::string& tool;
    const char* shortage;  // the fault shim's rule, or none
  } cases[] = {
      {pixmono, ""},
      {pixeltriad, ""},
      {pixeltriad, "pthread_create:2"},
      {pixeltriad, "memalign:700000"},
  };
  for (const Case& c : cases) {
    const int planes = c.tool == pixmono ? 1 : 3;
    const std::string input = raw.substr(0, size_t(planes) * columns * rows);
    for (char mode : {'1', '8'}) {
      SCOPED_TRACE(c.tool + " " + mode + " " + c.shortage);
      std::filesystem::remove(path("img.raw"));
      ASSERT_EQ(mkfifo(path("img.raw").c_str(), 0600), 0);
      Running r;
      {
        Env env;
        if (*c.shortage != '\0') {
          env.shim(faultshim, c.shortage);
        }
        r = start({c.tool,
                   {c.tool, std::string(1, mode), std::to_string(columns),
                    std::to_string(rows), "img"},
                   dir});
      }
      // A tool that stops reading early must fail the test, not end it.
      void (*was)(int) = std::signal(SIGPIPE, SIG_IGN);
      const Deadline until = secondsfromnow(60);
      const int fifo = openfeed(path("img.raw"), until);
      EXPECT_GE(fifo, 0) << "the run never opened its raw file";
      size_t at = 0;
      bool fed = true;
      for (size_t piece : {1, 1, 3, 2}) {
        fed = fed && feed(fifo, input.substr(at, piece), until);
        at += piece;
        usleep(30000);  // each piece a read of its own
      }
      EXPECT_TRUE(fed && feed(fifo, input.substr(at), until));
      if (fifo >= 0) close(fifo);
      std::signal(SIGPIPE, was);
      Outcome o = finishwithin(r, 60);
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(oraclediff(dir, c.tool, mode, input, columns, rows, "img"), "");
      EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
  }
}

// A name that is a link keeps the link while the file it leads to is
// replaced, through a chain of links each relative to its own folder.
TEST_F(Cli, ReplacedFilesKeepTheirLinks) {
  writefile(path("img.raw"), gray2x2);
  std::filesystem::create_directory(path("elsewhere"));
  writefile(path("elsewhere/rom.vhd"), "anterior");
  std::filesystem::create_symlink("elsewhere/enlace1", path("rom8b_img.vhd"));
  for (int k = 1; k <= 4; ++k) {
    std::filesystem::create_symlink(
        k < 4 ? "enlace" + std::to_string(k + 1) : "rom.vhd",
        path("elsewhere/enlace" + std::to_string(k)));
  }
  ASSERT_EQ(run(pixmono, {"8", "2", "2", "img"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path("rom8b_img.vhd")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("elsewhere/enlace4")));
  EXPECT_EQ(goldendiff(withcredit(file("elsewhere/rom.vhd")),
                       "gray8_2x2/rom8b_img.vhd"),
            "");
}

// Standard output that cannot be written: the files are in place, and the
// run fails with word on standard error, the one place left to say it.
TEST_F(Cli, StandardOutputThatCannotBeWrittenFailsTheRun) {
  writefile(path("img.raw"), gray2x2);
  for (Stdout out : {Stdout::full, Stdout::closedpipe}) {
    std::filesystem::remove(path("rom8b_img.vhd"));
    Launch l{pixmono, {pixmono, "8", "2", "2", "img"}, dir};
    l.out = out;
    Outcome o = launch(l);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.err, "Error al escribir en la salida estandar\n");
    EXPECT_EQ(goldendiff(withcredit(file("rom8b_img.vhd")),
                         "gray8_2x2/rom8b_img.vhd"),
              "");
    l.argv = {pixmono};
    o = launch(l);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Error al escribir en la salida estandar\n");
  }
}

TEST_F(Cli, LongBaseNamesAreHandledWhole) {
  // As long as one folder entry may be, and then far past any name buffer.
  const std::string longname(240, 'n');
  writefile(path(longname + ".raw"), gray2x2);
  Outcome o = run(pixmono, {"8", "2", "2", longname});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(file("rom8b_" + longname + ".vhd").find("entity ROM8b_" + longname),
            std::string::npos);

  const std::string hugename(5000, 'h');
  o = run(pixeltriad, {"1", "2", "2", hugename});
  EXPECT_EQ(o.out, report(2, 1) + openfailure(hugename + ".raw"));
  EXPECT_EQ(o.status, 1);
}

}  // namespace
