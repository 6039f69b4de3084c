// pixraw at its limits: files that libjpeg-turbo's own tools (cjpeg,
// djpeg) or netpbm say are valid read as they read them, and what they
// refuse refused; names that the ROMs could not take, writes that fail,
// memory that a turned photo would take past the budget. Every refusal
// leaves the earlier raw file as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include "forge.h"
#include "harness.h"
#include "jpegforge.h"
#include "pixrawcase.h"

namespace {

const std::string pixraw = PIXROM_PIXRAW;
const std::string pixeltriad = PIXROM_PIXELTRIAD;

class Limits : public PixrawCase {
 protected:
  // A scene of gradients, edges and grain, as a photo has: a binary PPM.
  static std::string scene(int columns, int rows, uint32_t seed) {
    std::string s;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        for (int k = 0; k < 3; ++k) {
          seed = seed * 1103515245 + 12345;
          const int v = (x * 255 / columns + y * 3 + 60 * k) % 256 +
                        int(seed >> 28) - 8 + ((x / 9 + y / 7) % 2 ? 40 : 0);
          s += char(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    return pnm(6, columns, rows, s);
  }
};

std::string damaged(const std::string& name) {
  return "Error: la imagen " + name + " esta danada o incompleta\n";
}

// An arithmetic-coded JPEG of one scan with a restart marker after every
// row of blocks reads as djpeg reads it; with restart markers or without,
// a hole in its scan is refused.
TEST_F(Limits, ArithmeticCodingWithRestartsIsReadAndAHoleRefused) {
  SKIP_WITHOUT("cjpeg");
  SKIP_WITHOUT("djpeg");
  writefile(path("escena.ppm"), scene(160, 120, 7));
  for (const char* options : {"-restart 1", "-restart 3B", "-restart 1 -gray",
                              "-restart 1 -sample 1x1"}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(shell("cjpeg -arithmetic " + std::string(options) +
                    " escena.ppm > r.jpg && djpeg -pnm r.jpg > ref.pnm")
                  .status,
              0);
    const bool gray = std::strstr(options, "-gray") != nullptr;
    std::vector<std::string> mode;
    if (!gray) mode.push_back("-c");
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"-o", "previa", "r.jpg"});
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.out;
    const std::string ref = file("ref.pnm");
    const size_t pixels = gray ? 160 * 120 : 3 * 160 * 120;
    ASSERT_GT(ref.size(), pixels);
    EXPECT_EQ(firstdiff(file("previa.raw"), ref.substr(ref.size() - pixels)),
              "");
    const std::string jpeg = file("r.jpg");
    const size_t scan = marker(jpeg, 0xda);
    writefile(path("hueco.jpg"),
              jpeg.substr(0, scan + 300) + jpeg.substr(scan + 1300));
    refused("hueco.jpg", damaged("hueco.jpg"), mode);
  }
}

// A plain PGM or PPM whose last number the end of the file cuts is
// refused, as netpbm and ImageMagick refuse it: "22" may be the start of
// "225". A blank after it, or a shorter header, reads it.
TEST_F(Limits, APlainRasterCutInItsLastNumberIsRefused) {
  SKIP_WITHOUT("pgmtopgm");
  struct Case {
    const char* name;
    const char* bytes;
    bool read;
    std::string want;
  } cases[] = {
      {"cortada.pgm", "P2 2 1 255 10 22", false, ""},
      {"cortada.ppm", "P3 1 1 255 10 22 33", false, ""},
      {"uno.pgm", "P2 1 1 9 9", false, ""},
      {"entera.pgm", "P2 2 1 255 10 22\n", true, "\x0a\x16"},
      {"espacio.pgm", "P2 2 1 255 10 22 ", true, "\x0a\x16"},
      // Bitmap digits need no blank: 0 white, 1 black.
      {"bits.pbm", "P1 2 1 01", true, std::string("\xff\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writefile(path(c.name), c.bytes);
    // netpbm's verdict, which the table must agree with.
    const bool read =
        shell(std::string("pnmtopnm ") + c.name + " > /dev/null 2>&1").status ==
        0;
    EXPECT_EQ(read, c.read);
    if (!c.read) {
      refused(c.name, damaged(c.name), {});
      continue;
    }
    const Outcome o = run({"-o", "previa", c.name});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(file("previa.raw"), c.want);
  }
}

// A base name the ROM tools could not make their file names of is refused
// before anything is written, with the longest that works: 239 letters
// make "rombgreen1b_" + 239 + ".vhd", 255 bytes, which pixeltriad writes.
TEST_F(Limits, ANameTooLongForTheRomsIsRefusedUpFront) {
  writefile(path("gris.pgm"), pnm(5, 2, 1, "ab"));
  const std::string longest(239, 'a'), over(240, 'a');
  const std::string message =
      "Error: el nombre " + over +
      " es demasiado largo: pasa de 239 letras, las que caben en los nombres "
      "de las ROM y ficheros de memoria que se hacen con el (usa -o NOMBRE)\n";
  Outcome o = run({"-o", over, "gris.pgm"});
  EXPECT_EQ(o.out, message);
  EXPECT_EQ(o.status, 1);
  // The picture's own name, too long: the same.
  writefile(path(over + ".pgm"), pnm(5, 2, 1, "ab"));
  o = run({over + ".pgm"});
  EXPECT_EQ(o.out, message);
  EXPECT_EQ(o.status, 1);
  // Nothing written: only the two pictures are there.
  EXPECT_EQ(leftovers(dir),
            (std::vector<std::string>{over + ".pgm", "gris.pgm"}));
  struct stat st {};
  EXPECT_NE(stat(path(over + ".raw").c_str(), &st), 0);
  o = run({"-c", "-o", longest, "gris.pgm"});
  ASSERT_EQ(o.status, 0) << o.out;
  o = runtool(pixeltriad, {"1", "2", "1", longest}, dir);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(stat(path("rombgreen1b_" + longest + ".vhd").c_str(), &st), 0);
}

// A raw file that cannot be written says why, the system's reason after
// the message scripts match: past the file size limit, and on a full disk.
TEST_F(Limits, AFailedWriteSaysWhy) {
  writefile(path("grande.pgm"), pnm(5, 300, 200, std::string(60000, 'x')));
  writefile(path("previa.raw"), "anterior");
  Outcome o = run({"-o", "previa", "grande.pgm"}, 4096);
  EXPECT_EQ(o.out,
            "Error al escribir el fichero previa.raw: pasa del tamano de "
            "fichero que se permite\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("previa.raw"), "anterior");
  // The palette's index file, the same.
  o = run({"--paleta", "4", "-o", "previa", "grande.pgm"}, 4096);
  EXPECT_EQ(o.out,
            "Error al escribir el fichero previa.raw: pasa del tamano de "
            "fichero que se permite\n");
  EXPECT_EQ(file("previa.raw"), "anterior");
  if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs of root's";
  ASSERT_EQ(mkdir(path("lleno").c_str(), 0755), 0);
  if (mount("tmpfs", path("lleno").c_str(), "tmpfs", 0, "size=32k") != 0) {
    GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
  }
  writefile(path("lleno/previa.raw"), "anterior");
  o = launch(
      {pixraw, {pixraw, "-o", "previa", "../grande.pgm"}, path("lleno")});
  const std::string kept = file("lleno/previa.raw");
  umount(path("lleno").c_str());
  EXPECT_EQ(o.out,
            "Error al escribir el fichero previa.raw: no queda sitio en el "
            "disco\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(kept, "anterior");
}

// A progressive 4:4:4 JPEG of 8000 x 6000 stored sideways: its
// coefficients (3 x 1000 x 750 blocks of 128 bytes) and a few rows of
// blocks (8000 x 3 x 8 x 4 bytes) take 288768000 bytes, and the turned
// picture 144000000 more: 432768000, 413 MiB, past the 384 of the budget.
// The frame is forged on a small file, padded past the check of its size.
TEST_F(Limits, ATurnedPhotoCountsWhatItsDecoderHolds) {
  SKIP_WITHOUT("cjpeg");
  writefile(path("escena.ppm"), scene(64, 48, 3));
  ASSERT_EQ(
      shell("cjpeg -progressive -sample 1x1 escena.ppm > pequena.jpg").status,
      0);
  const std::string small = file("pequena.jpg");
  const std::string big =
      reframed(small, -1, -1, 8000, 6000) + std::string(300000, '\0');
  writefile(path("girada.jpg"), oriented(big, 6, true));
  refused("girada.jpg",
          "Error: la imagen girada.jpg necesita 413 MiB de memoria para "
          "leerse, mas que los 384 MiB que pixraw se permite\n");
  // Not turned, it is within the budget: the padding is then the damage.
  writefile(path("recta.jpg"), big);
  refused("recta.jpg", damaged("recta.jpg"));
}

// A compressed text or colour profile of 1 MiB that inflates to 1 GiB is
// refused at its limit of 2 MiB inflated, within a memory limit far below
// the gigabyte, whether before the image data or after it; one that
// inflates to just under 2 MiB is read, one just over it refused.
TEST_F(Limits, AChunkThatInflatesPastItsLimitIsRefused) {
  auto deflated = [](size_t n) {
    const std::string zeros(n, '\0');
    uLongf size = compressBound(uLong(n));
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&z[0]), &size,
              reinterpret_cast<const Bytef*>(zeros.data()), uLong(n), 9);
    z.resize(size);
    return z;
  };
  const std::string bomb = deflated(size_t{1} << 30);
  const std::string under = deflated((size_t{2} << 20) - 1024);
  const std::string over = deflated((size_t{2} << 20) + 1024);
  auto picture = [](const std::string& before, const std::string& after) {
    std::string z(64, '\0');
    uLongf size = uLongf(z.size());
    compress2(reinterpret_cast<Bytef*>(&z[0]), &size,
              reinterpret_cast<const Bytef*>("\0ab"), 3, 9);
    z.resize(size);
    return "\x89PNG\r\n\x1a\n" + ihdr(2, 1, 8, 0) + before + chunk("IDAT", z) +
           after + chunk("IEND", "");
  };
  const std::string ztxt = std::string("clave\0\0", 7);
  const std::string itxt = std::string("clave\0\1\0\0\0", 10);
  const std::string iccp = std::string("perfil\0\0", 8);
  const std::string message =
      "Error: la imagen %s lleva un bloque aparte de la imagen (un texto, un "
      "perfil de color) que pasa de 2 MiB, mas de lo que pixraw se permite\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  } cases[] = {
      {"ztxt.png", picture(chunk("zTXt", ztxt + bomb), ""), false},
      {"itxt.png", picture(chunk("iTXt", itxt + bomb), ""), false},
      {"iccp.png", picture(chunk("iCCP", iccp + bomb), ""), false},
      {"tras.png", picture("", chunk("zTXt", ztxt + bomb)), false},
      {"bajo.png", picture(chunk("zTXt", ztxt + under), ""), true},
      {"sobre.png", picture(chunk("zTXt", ztxt + over), ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writefile(path(c.name), c.bytes);
    writefile(path("previa.raw"), "anterior");
    std::string limit;
#if !defined(__SANITIZE_ADDRESS__)
    limit = "ulimit -v 262144; ";
#endif
    const Outcome o = shell(limit + "exec " + pixraw + " -o previa " + c.name);
    if (c.read) {
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(file("previa.raw"), "ab");
      continue;
    }
    std::string want = message;
    want.replace(want.find("%s"), 2, c.name);
    EXPECT_EQ(o.out, want);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file("previa.raw"), "anterior");
  }
}

// An interlaced PNG past the memory budget gathers its rows in a
// temporary file under TMPDIR, within a disk budget of 2048 MiB checked
// before anything is written: a file of 65535 x 65535 grey pixels of one
// bit would take 4096 MiB there, and is refused up front, by name or
// through a pipe, cut short or not. A TMPDIR that is no folder is named as
// the reason. The image data is never reached: zeros stand for it.
TEST_F(Limits, AnInterlacedSpillIsKeptUnderTmpdirAndItsBudget) {
  auto interlaced = [](uint32_t w, uint32_t h, int depth, int type,
                       size_t data) {
    std::string head = be32(w) + be32(h) + char(depth) + char(type) +
                       std::string("\0\0\x01", 3);
    std::string palette =
        type == 3 ? chunk("PLTE", std::string("\0\0\0\xff\xff\xff", 6)) : "";
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", head) + palette +
           chunk("IDAT", std::string(data, '\0')) + chunk("IEND", "");
  };
  // 65535 x 65535 at one bit: 537 MB of rows, 520 KB at deflate's best.
  writefile(path("enorme.png"), interlaced(65535, 65535, 1, 0, 530000));
  const std::string budget =
      "Error: la imagen %s necesita 4096 MiB de disco temporal para leerse, "
      "mas que los 2048 MiB que pixraw se permite\n";
  Env env;
  env.set("TMPDIR", path("tmp"));
  ASSERT_EQ(mkdir(path("tmp").c_str(), 0755), 0);
  struct Case {
    const char* command;
    const char* name;
  } cases[] = {
      {"PX enorme.png", "enorme.png"},
      {"PX /dev/stdin < enorme.png", "/dev/stdin"},
      {"head -c 100000 enorme.png | PX /dev/stdin", "/dev/stdin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string command = c.command;
    command.replace(command.find("PX"), 2,
                    "exec " + pixraw + " --tamano 64x64 -o previa");
    writefile(path("previa.raw"), "anterior");
    std::string want = budget;
    want.replace(want.find("%s"), 2, c.name);
    Launch l{"/bin/sh", {"sh", "-c", command}, dir};
    // Anything written to the temporary file past 1 MiB fails the run.
    l.fsizelimit = rlim_t{1} << 20;
    const Outcome o = launch(l);
    EXPECT_EQ(o.out, want);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file("previa.raw"), "anterior");
  }
  // 16384 x 9000 from a palette, as RGB 422 MiB: past the memory budget,
  // within the disk's, into a TMPDIR that does not exist.
  writefile(path("grande.png"), interlaced(16384, 9000, 1, 3, 20000));
  env.set("TMPDIR", path("nada"));
  writefile(path("previa.raw"), "anterior");
  const Outcome o = run({"-o", "previa", "grande.png"});
  EXPECT_EQ(o.out,
            "Error: no se puede escribir el fichero temporal de la imagen "
            "entrelazada grande.png: no existe\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("previa.raw"), "anterior");
}

// --vista writes a PNG of what the screen shows: each channel's top 4
// bits repeated in both halves (a one-bit sample 0 or 255), a palette's
// entry likewise, worked out here from the raw files and compared with
// the PNG as ImageMagick reads it, in every mode.
TEST_F(Limits, ThePreviewShowsWhatTheScreenShows) {
  SKIP_WITHOUT_IMAGEMAGICK();
  writefile(path("escena.ppm"), scene(37, 21, 5));
  auto top = [](uint8_t v) { return char((v >> 4) * 17); };
  struct Case {
    std::vector<std::string> options;
    int channels;  // of the raw file; 0 for a palette's indices
  } cases[] = {
      {{}, 1},
      {{"-d"}, 1},
      {{"-c"}, 3},
      {{"-c", "-d"}, 3},
      {{"-c", "--difuminado=444"}, 3},
      {{"--difuminado=444"}, 1},
      {{"--paleta", "16"}, 0},
      {{"--paleta", "5", "--difuminado"}, 0},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& o : c.options) trace += o + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--vista", "vista.png", "-o", "e", "escena.ppm"});
    const Outcome o = run(args);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Escrito vista.png: la vista de lo que muestra una "
                         "pantalla VGA de 4 bits por canal\n"),
              std::string::npos)
        << o.out;
    const std::string raw = file("e.raw"), pal = file("e_paleta.raw");
    std::string want;
    for (size_t i = 0; i < size_t(37 * 21); ++i) {
      for (size_t k = 0; k < 3; ++k) {
        const uint8_t v = c.channels == 0
                              ? uint8_t(pal.at(3 * size_t(uint8_t(raw[i])) + k))
                          : c.channels == 1 ? uint8_t(raw[i])
                                            : uint8_t(raw[3 * i + k]);
        want += top(v);
      }
    }
    ASSERT_EQ(shell(imagemagick() + " vista.png -depth 8 rgb:vista.rgb").status,
              0);
    EXPECT_EQ(firstdiff(file("vista.rgb"), want), "");
  }
}

// The preview is one of the run's set: when it cannot be written, the
// earlier raw file stays; it may not be the picture itself.
TEST_F(Limits, AFailedPreviewKeepsTheEarlierFiles) {
  writefile(path("gris.pgm"), pnm(5, 2, 1, "ab"));
  ASSERT_EQ(mkdir(path("carpeta.png").c_str(), 0755), 0);
  refused("gris.pgm", "Error al crear el fichero carpeta.png: es una carpeta\n",
          {"--vista", "carpeta.png"});
  writefile(path("previa_paleta.raw"), "anterior");
  refused("gris.pgm", "Error al crear el fichero carpeta.png: es una carpeta\n",
          {"--paleta", "4", "--vista", "carpeta.png"});
  EXPECT_EQ(file("previa_paleta.raw"), "anterior");
  refused("gris.pgm",
          "Error: el fichero raw gris.pgm seria la propia imagen; elige otro "
          "nombre con -o\n",
          {"--vista", "gris.pgm"});
  // A full disk while the preview is written, in a folder of its own:
  // the raw file beside the picture stays as it was.
  if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a tmpfs of root's";
  ASSERT_EQ(mkdir(path("lleno").c_str(), 0755), 0);
  if (mount("tmpfs", path("lleno").c_str(), "tmpfs", 0, "size=32k") != 0) {
    GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
  }
  writefile(path("grande.ppm"), scene(600, 400, 9));
  writefile(path("previa.raw"), "anterior");
  const Outcome o =
      run({"--vista", "lleno/v.png", "-o", "previa", "grande.ppm"});
  umount(path("lleno").c_str());
  EXPECT_EQ(o.out,
            "Error al escribir el fichero lleno/v.png: no queda sitio en el "
            "disco\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("previa.raw"), "anterior");
}

}  // namespace
