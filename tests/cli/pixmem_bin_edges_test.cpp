// pixmem bin at its edges: the counts and the arguments checked before
// anything else, a raw or palette file that cannot be read or closed, an
// image that fails to close or to be put in place, and a standard output
// that cannot be written. Each fails the run, says why, and keeps an
// earlier image. A raw file that fails to close fails the words' run too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"
#include "pixmemcase.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;
const std::string faultshim = PIXROM_FAULTSHIM;

class PixmemBinEdges : public PixmemScratch {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {pixmem};
    argv.insert(argv.end(), args.begin(), args.end());
    Running r = start({pixmem, argv, dir});
    return finishwithin(r, 60);
  }
};

// 65535 is the largest count: past it the count is refused as such, not
// measured against the screen; at it the screen's size refuses it. An
// extra argument is a wrong command line, not a run.
TEST_F(PixmemBinEdges, TheCountsAndTheArgumentsComeFirst) {
  writefile(path("img.bin"), "antes");
  writefile(path("img.raw"), std::string(4, '\x80'));
  struct Case {
    std::vector<std::string> args;
    std::string out;  // its start
  } cases[] = {
      {{"bin", "1", "65536", "1", "img"},
       "Error: numero de columnas no valido: 65536 (se espera de 1 a 65535)\n"},
      {{"bin", "1", "1", "65536", "img"},
       "Error: numero de filas no valido: 65536 (se espera de 1 a 65535)\n"},
      {{"bin", "1", "65535", "1", "img"},
       "Error: la imagen de 65535 x 1 no cabe en el modo 1 de bin, que "
       "muestra hasta 640 x 480\n"},
      {{"bin", "1", "4", "1", "img", "otra"},
       "Uso: " + pixmem + " FORMATO MODO COLUMNAS FILAS NOMBRE\n"},
      {{"bin", "1", "4", "1"},
       "Uso: " + pixmem + " FORMATO MODO COLUMNAS FILAS NOMBRE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : "");
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.substr(0, c.out.size()), c.out) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(readfile(path("img.bin")), "antes");
  }
}

// A file that opens and then fails to be read (a folder, here) is a read
// error, never a file of the wrong size: the raw file and the palette.
TEST_F(PixmemBinEdges, AFileThatCannotBeReadIsNotCalledShort) {
  writefile(path("img.bin"), "antes");
  ASSERT_EQ(mkdir(path("img.raw").c_str(), 0755), 0);
  Outcome o = run({"bin", "1", "8", "1", "img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error al leer el fichero img.raw\n");
  writefile(path("col.raw"), std::string(4, '\x01'));
  ASSERT_EQ(mkdir(path("col_paleta.raw").c_str(), 0755), 0);
  o = run({"bin", "paleta4", "4", "1", "col"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error al leer el fichero col_paleta.raw\n");
  EXPECT_EQ(readfile(path("img.bin")), "antes");
}

// The image written whole that then fails to close, or to be put in
// place, fails the run with its name; the earlier image stays. The same
// run without the fault writes it, so the fault is what fails.
TEST_F(PixmemBinEdges, AnImageThatFailsToCloseOrToBePutInPlaceFailsTheRun) {
  writefile(path("img.raw"), std::string(16, '\x80'));
  const std::vector<std::string> args = {pixmem, "bin", "1", "16", "1", "img"};
  for (const std::string fault : {"close:1", "rename:img.bin"}) {
    SCOPED_TRACE(fault);
    writefile(path("img.bin"), "antes");
    Outcome o;
    {
      Env env;
      env.shim(faultshim, fault);
      Running r = start({pixmem, args, dir});
      o = finishwithin(r, 60);
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error al escribir el fichero img.bin\n");
    EXPECT_EQ(readfile(path("img.bin")), "antes");
  }
  Running r = start({pixmem, args, dir});
  const Outcome whole = finishwithin(r, 60);
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_EQ(readfile(path("img.bin")).size(), 64u + 2);
}

// The input read whole and then failing to close may not have been read
// right: the run fails as a read of that file, and writes nothing.
TEST_F(PixmemBinEdges, AnInputThatFailsToCloseIsAReadError) {
  writefile(path("img.raw"), std::string(16, '\x01'));
  writefile(path("img_paleta.raw"), std::string(12, '\x40'));
  struct Case {
    std::vector<std::string> args;
    std::string fault, out, file;
  } cases[] = {
      {{"bin", "1", "16", "1", "img"}, "img.raw", "img.raw", "img.bin"},
      {{"bin", "paleta4", "16", "1", "img"},
       "_paleta.raw",
       "img_paleta.raw",
       "img.bin"},
      {{"mem", "8", "4", "4", "img"}, "img.raw", "img.raw", "rom8b_img.mem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    writefile(path(c.file), "antes");
    std::vector<std::string> argv = {pixmem};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Outcome o;
    {
      Env env;
      env.shim(faultshim, "closeread:" + c.fault);
      Running r = start({pixmem, argv, dir});
      o = finishwithin(r, 60);
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error al leer el fichero " + c.out + "\n");
    EXPECT_EQ(readfile(path(c.file)), "antes");
    EXPECT_EQ(run(c.args).status, 0);
  }
}

TEST_F(PixmemBinEdges, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  writefile(path("img.raw"), std::string(16, '\x80'));
  Running r = start({pixmem,
                     {pixmem, "bin", "1", "16", "1", "img"},
                     dir,
                     testfsizelimit,
                     -1,
                     true,
                     Stdout::full});
  const Outcome o = finishwithin(r, 60);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Error al escribir en la salida estandar\n");
}

}  // namespace
