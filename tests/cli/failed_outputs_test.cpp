// Outputs that fail late, and outputs that are the run's own input: a
// pixmem file whose close or rename fails, each file of pixraw --paleta's
// set failing in each way it can, and an output name that leads, through a
// descriptor, to what the run reads. Each must fail the run with the name
// of the file that failed, and leave every file in the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "deadline.h"
#include "harness.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;
const std::string pixmono = PIXROM_PIXMONO;
const std::string pixraw = PIXROM_PIXRAW;
const std::string faultshim = PIXROM_FAULTSHIM;

// A run that ends within its time, or is killed and fails the test.
Outcome within(const Launch& l) {
  Running r = start(l);
  return finishwithin(r, 60);
}

// What a folder holds: each name, with the bytes of a regular file, the
// target of a link, "<carpeta>" for a folder.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const std::string& n : listdir(dir)) {
    const std::filesystem::path p = dir + "/" + n;
    if (std::filesystem::is_symlink(p)) {
      all[n] = "-> " + std::filesystem::read_symlink(p).string();
    } else if (std::filesystem::is_directory(p)) {
      all[n] = "<carpeta>";
    } else {
      all[n] = readfile(p.string());
    }
  }
  return all;
}

class FailedOutput : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// pixmem's file is written whole and then fails to close or to be put in
// place: the run fails and says which file, in every style of format, and
// an earlier file stays as it was (in a fresh folder none is left). The
// same run without the fault writes the file, so the fault is what fails.
TEST_F(FailedOutput, APixmemFileThatFailsToCloseOrToBePutInPlaceFailsTheRun) {
  writefile(path("img.raw"),
            std::string("\x00\x80\x7f\xff\x01\xff\xff\x00", 8));
  const char* const formats[] = {"mem", "memb", "coe", "mif", "hex", "mi"};
  for (const char* format : formats) {
    const std::string name = std::string("rom8b_img.") + format;
    const std::vector<std::string> args = {pixmem, format, "8",
                                           "4",    "2",    "img"};
    for (const std::string& fault :
         {"rename:" + name, std::string("close:1")}) {
      for (const bool earlier : {true, false}) {
        SCOPED_TRACE(name + ", " + fault + (earlier ? ", earlier" : ""));
        std::filesystem::remove(path(name));
        if (earlier) writefile(path(name), "memoria de antes\n");
        const auto before = snapshot(dir);
        Outcome o;
        {
          Env env;
          env.shim(faultshim, fault);
          o = within({pixmem, args, dir});
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "Error al escribir el fichero " + name + "\n");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(snapshot(dir), before);
      }
    }
    const Outcome whole = within({pixmem, args, dir});
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(whole.out.rfind("Escrito " + name + ": 8 palabras", 0), 0u)
        << whole.out;
  }
}

// pixraw --paleta's two files fail one at a time in each way a file can
// (it cannot be made, written, closed or put in place): the message names
// the file that failed, never the other, and both earlier files stay.
TEST_F(FailedOutput, EachFileOfAPaletteSetIsNamedWhenItFails) {
  std::string noise40;
  for (int i = 0; i < 40 * 40 * 3; ++i) noise40 += char(i * 7);
  writefile(path("grande.ppm"), "P6\n40 40\n255\n" + noise40);
  writefile(path("cuatro.ppm"),
            "P6\n2 2\n255\n" + std::string("\x0a\x14\x1e\xc8\x64\x32"
                                           "\x01\x02\x03\x04\x05\x06",
                                           12));
  const std::string index = "x.raw", palette = "x_paleta.raw";
  struct Case {
    const char* why;
    std::string folder;  // a name made a folder, or ""
    std::string fault;   // the shim's rule, or ""
    rlim_t limit;        // the file size limit
    std::vector<std::string> args;
    std::string failed;  // the file the message must name
    const char* says;    // the message before its name
    const char* after;   // and after it
  };
  const std::vector<std::string> big = {"--paleta", "2", "-o", "x",
                                        "grande.ppm"};
  const std::vector<std::string> small = {"--paleta", "256", "-o", "x",
                                          "cuatro.ppm"};
  const Case cases[] = {
      {"index is a folder", index, "", testfsizelimit, big, index,
       "Error al crear el fichero ", ": es una carpeta"},
      {"palette is a folder", palette, "", testfsizelimit, big, palette,
       "Error al crear el fichero ", ": es una carpeta"},
      // 1600 indices over a limit of 1000 bytes, a palette of 6.
      {"index past the limit", "", "", 1000, big, index,
       "Error al escribir el fichero ",
       ": pasa del tamano de fichero que se permite"},
      // 4 indices, and a palette of 768 bytes over a limit of 100.
      {"palette past the limit", "", "", 100, small, palette,
       "Error al escribir el fichero ",
       ": pasa del tamano de fichero que se permite"},
      {"index close", "", "close:1", testfsizelimit, big, index,
       "Error al escribir el fichero ",
       ": error de entrada o salida del disco"},
      {"palette close", "", "close:2", testfsizelimit, big, palette,
       "Error al escribir el fichero ",
       ": error de entrada o salida del disco"},
      {"index rename", "", "rename:" + index, testfsizelimit, big, index,
       "Error al escribir el fichero ", ""},
      {"palette rename", "", "rename:" + palette, testfsizelimit, big, palette,
       "Error al escribir el fichero ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const std::string& name : {index, palette}) {
      std::filesystem::remove_all(path(name));
      if (name == c.folder) {
        ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0);
      } else {
        writefile(path(name), name + " de antes");
      }
    }
    const auto before = snapshot(dir);
    std::vector<std::string> argv = {pixraw};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Launch l{pixraw, argv, dir};
    l.fsizelimit = c.limit;
    Outcome o;
    {
      Env env;
      if (!c.fault.empty()) env.shim(faultshim, c.fault);
      o = within(l);
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.says + c.failed + c.after + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(snapshot(dir), before);
  }
  // Both pictures make their sets when nothing fails.
  for (const char* picture : {"grande.ppm", "cuatro.ppm"}) {
    for (const std::string& name : {index, palette}) {
      std::filesystem::remove_all(path(name));
    }
    const Outcome o =
        within({pixraw, {pixraw, "--paleta", "2", "-o", "x", picture}, dir});
    EXPECT_EQ(o.status, 0) << picture << ": " << o.out;
  }
}

// An output name that leads to what the run reads, through a link to it or
// through one of the run's own descriptors (/dev/stdin, /dev/fd/3, or
// /dev/stdout with standard output closed, where the raw file becomes
// descriptor 1), is refused before anything is written: the ROM tools'
// and pixmem's raw file, and pixraw's picture read from a descriptor, for
// its raw file and for either file of a palette set. The input, the link
// and every other file stay as they were.
TEST_F(FailedOutput, AnOutputThatIsTheRunsOwnInputIsRefused) {
  const std::string raw = "\x10\x20\x30\x40\x50\x60\x70\x80";
  writefile(path("img.raw"), raw);
  // A PGM named as a raw file, and a PPM.
  writefile(path("foto.raw"), "P5\n2 1\n255\nab");
  writefile(path("c.ppm"), "P6\n2 1\n255\nabcdef");
  const std::string same =
      " seria la propia imagen; elige otro nombre con -o\n";
  struct Case {
    std::vector<std::string> tool;
    std::string link, to;  // the output name made a link, or ""
    std::string redirect;  // the shell's redirections of the run
    std::string out;       // "" when standard output is closed
  };
  const std::vector<std::string> mem = {pixmem, "mem", "8", "4", "2", "img"};
  const std::vector<std::string> rom = {pixmono, "8", "4", "2", "img"};
  const std::string memrefused = "Error al crear el fichero rom8b_img.mem\n";
  // pixmono reports the ROM's size before it makes the file.
  const std::string romrefused =
      "Numero de direcciones: 8\nNumero de bits de la direcciones "
      "direcciones: 3\nError al crear el fichero rom8b_img.vhd\n";
  const Case cases[] = {
      {mem, "rom8b_img.mem", "img.raw", "", memrefused},
      {mem, "rom8b_img.mem", "/dev/stdin", "< img.raw", memrefused},
      {mem, "rom8b_img.mem", "/dev/fd/3", "3< img.raw", memrefused},
      {mem, "rom8b_img.mem", "/proc/self/fd/0", "< img.raw", memrefused},
      {mem, "rom8b_img.mem", "/dev/stdout", ">&-", ""},
      {rom, "rom8b_img.vhd", "/dev/stdin", "< img.raw", romrefused},
      {rom, "rom8b_img.vhd", "/dev/fd/3", "3< img.raw", romrefused},
      {{pixraw, "/dev/stdin", "-o", "foto"},
       "",
       "",
       "< foto.raw",
       "Error: el fichero raw foto.raw" + same},
      {{pixraw, "/dev/fd/3", "-o", "foto"},
       "",
       "",
       "3< foto.raw",
       "Error: el fichero raw foto.raw" + same},
      {{pixraw, "/dev/stdin", "-o", "x"},
       "x.raw",
       "/dev/stdin",
       "< c.ppm",
       "Error: el fichero raw x.raw" + same},
      {{pixraw, "--paleta", "4", "/dev/stdin", "-o", "x"},
       "x_paleta.raw",
       "/dev/stdin",
       "< c.ppm",
       "Error: el fichero raw x_paleta.raw" + same},
      {{pixraw, "--paleta", "4", "/dev/fd/3", "-o", "x"},
       "x.raw",
       "/dev/fd/3",
       "3< c.ppm",
       "Error: el fichero raw x.raw" + same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool[1] + " " + c.link + " -> " + c.to + " " + c.redirect);
    for (const char* name :
         {"rom8b_img.mem", "rom8b_img.vhd", "x.raw", "x_paleta.raw"}) {
      std::filesystem::remove(path(name));
    }
    if (!c.link.empty()) {
      std::filesystem::create_symlink(c.to, path(c.link));
    }
    const auto before = snapshot(dir);
    std::vector<std::string> argv = {"sh", "-c",
                                     "exec \"$0\" \"$@\" " + c.redirect};
    argv.insert(argv.end(), c.tool.begin(), c.tool.end());
    const Outcome o = within({"/bin/sh", argv, dir});
    EXPECT_EQ(o.status, 1);
    if (!c.out.empty()) {
      EXPECT_EQ(o.out, c.out);
      EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(readfile(path("img.raw")), raw);
  }
}

}  // namespace
