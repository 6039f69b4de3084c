// pixraw on the edges of its formats: valid files of rare kinds read
// exactly or named, damage that its libraries let pass, headers that claim
// more memory than a decode may take (under a memory limit and a
// deadline), EXIF orientation, accented names, the reasons of failed opens
// and the warning for a ROM that fits no board. Files are forged here or
// made by ImageMagick and libjpeg's own encoder, and the expected samples
// come from ImageMagick, netpbm or are worked out by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// A grey PNG of 8-bit samples, rows of filter 0, with `extra` chunks before
// the image data; `cut` bytes taken off the end of the zlib stream.
std::string graypng(uint32_t columns, const std::string& samples,
                    const std::string& extra = "", size_t cut = 0) {
  const uint32_t rows = uint32_t(samples.size() / columns);
  return png(ihdr(columns, rows, 8, 0), scanlines(samples, columns), extra, 9,
             cut);
}

// A BMP with a palette of `colours` entries (blue, green, red, 0 each)
// before its rows: 14 bytes of file header, 40 of BITMAPINFOHEADER.
std::string palettebmp(int32_t columns, int32_t rows, uint16_t bits,
                       const std::string& palette, const std::string& pixels) {
  const uint32_t data = uint32_t(54 + palette.size());
  const std::string info =
      le32(40) + le32(uint32_t(columns)) + le32(uint32_t(rows)) + le16(1) +
      le16(bits) + le32(0) + le32(uint32_t(pixels.size())) + le32(0) + le32(0) +
      le32(uint32_t(palette.size() / 4)) + le32(0);
  return "BM" + le32(uint32_t(data + pixels.size())) + le32(0) + le32(data) +
         info + palette + pixels;
}

// A WebP animation of one frame on a canvas of the given size, the frame
// the VP8L chunk of a one-pixel lossless WebP.
std::string animation(const std::string& onepixel, uint32_t columns,
                      uint32_t rows) {
  const size_t at = onepixel.find("VP8L");
  const std::string vp8l = onepixel.substr(at);
  const std::string vp8x = "VP8X" + le32(10) + std::string("\x12\0\0\0", 4) +
                           le24(columns - 1) + le24(rows - 1);
  const std::string anim = "ANIM" + le32(6) + le32(0) + le16(0);
  const std::string frame = le24(0) + le24(0) + le24(0) + le24(0) + le24(100) +
                            std::string(1, '\0') + vp8l;
  std::string body =
      "WEBP" + vp8x + anim + "ANMF" + le32(uint32_t(frame.size())) + frame;
  if (body.size() % 2) body += '\0';
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

class Edges : public PixrawCase {
 protected:
  // A scene of smooth gradients, edges and grain, as a photo has.
  static std::string scene(int columns, int rows, int channels) {
    std::string s;
    uint32_t noise = 12345;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x) {
        for (int k = 0; k < channels; ++k) {
          noise = noise * 1103515245 + 12345;
          const int v = (x * 255 / columns + y * 3 + 60 * k) % 256 +
                        int(noise >> 28) - 8 + ((x / 9 + y / 7) % 2 ? 40 : 0);
          s += char(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    return s;
  }
};

// Points 1 to 4 of what pixraw got wrong, in one table: each file must
// give its samples, from ImageMagick or netpbm (the reference command
// writes ref.raw) or worked out here, or be refused with its message.
TEST_F(Edges, ValidFilesAreReadOrNamedAndDamageIsRefused) {
  SKIP_WITHOUT_IMAGEMAGICK();
  SKIP_WITHOUT("pnmtopnm");
  const int w = 160, h = 120;
  const std::string photo = scene(w, h, 3), gray = scene(w, h, 1);
  const std::string arith = jpegof(photo, w, h, 3, true, false);
  const std::string arithp = jpegof(photo, w, h, 3, true, true);
  const std::string black =
      jpegof(std::string(800 * 800, '\0'), 800, 800, 1, true, false);
  const size_t scan = marker(arith, 0xda), scanp = marker(arithp, 0xda);
  const std::string baseline = jpegof(gray, w, h, 1, false, false);
  std::string smooth;
  for (int i = 0; i < 333 * 77; ++i) {
    smooth += std::string{char(i % 333 * 255 / 332), char(i / 333 * 3), '\x40'};
  }
  const std::string palette = std::string(
      "\x00\x00\x00\x00\x55\x55\x55\x00"
      "\xaa\xaa\xaa\x00\xff\xff\xff\x00",
      16);
  const std::string pnm = "abcdef";
  struct Case {
    const char* name;
    std::string bytes;      // empty: made by `make`
    const char* make;       // ImageMagick's options after IM, or ""
    const char* reference;  // writes ref.raw from the file; or ""
    std::string want;       // the raw file when there is no reference
    const char* message;    // the refusal; null when it is read
  } cases[] = {
      // An interlaced PNG one row high: its last passes are empty.
      {"il5.png", "", "-size 5x1 xc:red -interlace PNG il5.png",
       "IM il5.png -depth 8 rgb:ref.raw", "", nullptr},
      {"il1.png", "", "-size 1x1 xc:blue -interlace PNG il1.png",
       "IM il1.png -depth 8 rgb:ref.raw", "", nullptr},
      {"il7.png", "", "-size 7x1 gradient: -depth 8 -interlace PNG il7.png",
       "IM il7.png -depth 8 rgb:ref.raw", "", nullptr},
      // Comments glued to a header number, as netpbm reads them.
      {"glued.pgm", "P5\n3#c\n2\n255\n" + pnm, "",
       "pnmtopnm glued.pgm | ppmtoppm | tail -c 18 > ref.raw", "", nullptr},
      {"maxval.pgm", "P5 3 2 255#c\n" + pnm, "",
       "pnmtopnm maxval.pgm | ppmtoppm | tail -c 18 > ref.raw", "", nullptr},
      {"magic.pgm", "P5#c\n3 2#d\n255\n" + pnm, "",
       "pnmtopnm magic.pgm | ppmtoppm | tail -c 18 > ref.raw", "", nullptr},
      // Arithmetic coding, whole: ImageMagick's libjpeg decodes it alike.
      {"arith.jpg", arith, "", "IM arith.jpg rgb:ref.raw", "", nullptr},
      {"arithp.jpg", arithp, "", "IM arithp.jpg rgb:ref.raw", "", nullptr},
      // A smooth picture, whose scans of fine detail end at their start.
      {"suave.jpg", jpegof(smooth, 333, 77, 3, true, true), "",
       "IM suave.jpg rgb:ref.raw", "", nullptr},
      // A black picture, whose scan ends, zero bytes left out, near its
      // start: what zero bits give is the rest of the picture.
      {"black.jpg", black, "", "", std::string(3 * 800 * 800, '\0'), nullptr},
      // Palette indices of 2 bits, 0 1 2 3 / 3 2 1 0, rows bottom-up.
      {"two.bmp",
       palettebmp(4, 2, 2, palette, std::string("\xe4\0\0\0\x1b\0\0\0", 8)), "",
       "",
       std::string("\x00\x00\x00\x55\x55\x55\xaa\xaa\xaa\xff\xff\xff"
                   "\xff\xff\xff\xaa\xaa\xaa\x55\x55\x55\x00\x00\x00",
                   24),
       nullptr},
      // Kinds pixraw does not read, named: the frame header's marker or
      // precision says which.
      {"doce.jpg", reframed(baseline, 0xc1, 12, -1, -1), "", "", "",
       "Error: pixraw no lee la imagen doce.jpg: es un JPEG de 12 bits\n"},
      {"sinperdidas.jpg", reframed(baseline, 0xc3, -1, -1, -1), "", "", "",
       "Error: pixraw no lee la imagen sinperdidas.jpg: es un JPEG sin "
       "perdidas (lossless)\n"},
      {"jerarquico.jpg", reframed(baseline, 0xc5, -1, -1, -1), "", "", "",
       "Error: pixraw no lee la imagen jerarquico.jpg: es un JPEG "
       "jerarquico\n"},
      {"64.bmp", palettebmp(1, 1, 64, "", std::string(8, '\0')), "", "", "",
       "Error: pixraw no lee la imagen 64.bmp: es un BMP de 64 bits\n"},
      // A screen of 8 x 5, a frame of 6 x 4 at 3, 2.
      {"fuera.gif",
       std::string("GIF89a\x08\x00\x05\x00\x80\x00\x00\x00\x00\x00\xff"
                   "\xff\xff\x2c\x03\x00\x02\x00\x06\x00\x04\x00\x00\x02"
                   "\x02\x44\x01\x00\x3b",
                   35),
       "", "", "",
       "Error: pixraw no lee la imagen fuera.gif: es un GIF cuyo primer "
       "fotograma se sale de su pantalla\n"},
      // Damage in arithmetic-coded scans.
      {"cortada.jpg", arith.substr(0, scan + 400) + arith.substr(scan + 1400),
       "", "", "", "Error: la imagen cortada.jpg esta danada o incompleta\n"},
      {"cortadap.jpg",
       arithp.substr(0, scanp + 400) + arithp.substr(scanp + 1400), "", "", "",
       "Error: la imagen cortadap.jpg esta danada o incompleta\n"},
      // The last 1000 bytes of the scan cut off, its end marker kept: the
      // decoder meets the end early and would make zeros of the rest.
      {"cola.jpg", arith.substr(0, arith.size() - 1002) + "\xff\xd9", "", "",
       "", "Error: la imagen cola.jpg esta danada o incompleta\n"},
      {"enorme.jpg", reframed(arith, -1, -1, 16384, 16384), "", "", "",
       "Error: la imagen enorme.jpg esta danada o incompleta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) writefile(path(c.name), c.bytes);
    if (*c.make) {
      ASSERT_EQ(shell("IM " + std::string(c.make)).status, 0);
    }
    writefile(path("previa.raw"), "anterior");
    // Far past the largest raw file here, 1.9 MB: a regression that
    // writes a header's claim fails its write instead.
    Outcome o = run({"-c", "-o", "previa", c.name}, rlim_t{16} << 20);
    if (c.message != nullptr) {
      EXPECT_EQ(o.out, c.message);
      EXPECT_EQ(o.status, 1);
      const std::string kept = file("previa.raw");
      EXPECT_TRUE(kept == "anterior") << kept.size() << " bytes";
      continue;
    }
    EXPECT_EQ(o.status, 0) << o.out;
    if (*c.reference) {
      ASSERT_EQ(shell(c.reference).status, 0);
      EXPECT_EQ(firstdiff(file("previa.raw"), file("ref.raw")), "");
    } else {
      EXPECT_EQ(firstdiff(file("previa.raw"), c.want), "");
    }
  }
  // A zlib stream short of its last 1 to 5 bytes (the Adler-32, and one
  // byte of data), every CRC right: libpng refuses it too.
  const std::string samples = gray.substr(0, 32 * 16);
  for (size_t cut = 0; cut <= 5; ++cut) {
    SCOPED_TRACE(cut);
    writefile(path("corta.png"), graypng(32, samples, "", cut));
    writefile(path("previa.raw"), "anterior");
    Outcome o = run({"-o", "previa", "corta.png"});
    if (cut == 0) {
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(file("previa.raw"), samples);
    } else {
      EXPECT_EQ(o.out, "Error: la imagen corta.png esta danada o incompleta\n");
      EXPECT_EQ(file("previa.raw"), "anterior");
    }
  }
}

// Image data in each layout, its rows under every filter (any bytes are
// valid filtered data): where the rows are the file's own samples (8-bit
// grey, RGB, RGBA) the stream's end is checked by summing them, else by
// inflating it again. Either way the whole stream is read as ImageMagick
// reads it, and every damaged end refused.
TEST_F(Edges, TheImageDataIsCheckedToItsEndInEveryLayout) {
  SKIP_WITHOUT_IMAGEMAGICK();
  struct Layout {
    const char* name;
    int depth, type;
    uint32_t rowbytes;  // of 23 pixels
  };
  const Layout layouts[] = {
      {"gris8", 8, 0, 23}, {"rgb8", 8, 2, 69},    {"rgba8", 8, 6, 92},
      {"gris4", 4, 0, 12}, {"rgb16", 16, 2, 138},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    std::string rows;
    for (uint32_t y = 0; y < 17; ++y) {
      rows += char(y % 5);
      for (uint32_t i = 0; i < l.rowbytes; ++i) {
        rows += char((i * 37 + y * 101 + i * y) % 256);
      }
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&z[0]), &size,
              reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()),
              6);
    z.resize(size);
    const std::string head =
        "\x89PNG\r\n\x1a\n" + ihdr(23, 17, l.depth, l.type);
    const std::string end = chunk("IEND", "");
    writefile(path("entera.png"), head + chunk("IDAT", z) + end);
    ASSERT_EQ(shell("IM entera.png -background black -alpha remove -depth 8 "
                    "rgb:ref.raw")
                  .status,
              0);
    Outcome o = run({"-c", "-o", "p", "entera.png"});
    EXPECT_EQ(o.status, 0) << o.out;
    // Alpha's rounding over black is another test's.
    if (l.depth == 8 && l.type != 6) {
      EXPECT_EQ(firstdiff(file("p.raw"), file("ref.raw")), "");
    }
    std::string flipped = z;
    flipped.back() = char(flipped.back() ^ 1);
    std::vector<std::string> damaged = {
        head + chunk("IDAT", flipped) + end,
        head + chunk("IDAT", z + std::string(3, '\0')) + end,
        head + chunk("IDAT", z) + chunk("IDAT", "\x01\x02\x03") + end,
    };
    for (size_t cut = 1; cut <= 6; ++cut) {
      damaged.push_back(head + chunk("IDAT", z.substr(0, z.size() - cut)) +
                        end);
    }
    for (size_t k = 0; k < damaged.size(); ++k) {
      SCOPED_TRACE(k);
      writefile(path("mala.png"), damaged[k]);
      writefile(path("q.raw"), "anterior");
      o = run({"-c", "-o", "q", "mala.png"});
      EXPECT_EQ(o.out, "Error: la imagen mala.png esta danada o incompleta\n");
      EXPECT_EQ(file("q.raw"), "anterior");
    }
  }
}

// Where the rows are not the file's own samples (16-bit grey here, each
// sample v stored as v * 257, which comes back as v), the check of a PNG's
// zlib stream inflates it again on a thread of its own; when no thread can
// be started it runs on the reading one, with the same verdict.
TEST_F(Edges, TheZlibCheckNeedsNoThreadOfItsOwn) {
  std::string samples, wide;
  for (int i = 0; i < 300 * 200; ++i) {
    samples += char(i * 7 % 251);
    wide += std::string(2, char(i * 7 % 251));
  }
  writefile(path("entera.png"),
            png(ihdr(300, 200, 16, 0), scanlines(wide, 600), "", 9));
  writefile(path("corta.png"),
            png(ihdr(300, 200, 16, 0), scanlines(wide, 600), "", 9, 3));
  for (const char* rule : {"pthread_create:1", "pthread_create:2"}) {
    SCOPED_TRACE(rule);
    Env env;
    env.shim(PIXROM_FAULTSHIM, rule);
    Outcome o = run({"-o", "p", "entera.png"});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(file("p.raw") == samples);
    o = run({"-o", "q", "corta.png"});
    EXPECT_EQ(o.out, "Error: la imagen corta.png esta danada o incompleta\n");
    EXPECT_EQ(o.status, 1);
  }
}

// Headers that claim more than a decode may take are refused before it
// is taken, by name and through a pipe, within a memory limit (well above
// the budget, well below what the claims would take) and a deadline.
TEST_F(Edges, MemoryBombsAreRefusedBeforeAnythingIsAllocated) {
  SKIP_WITHOUT_IMAGEMAGICK();
  ASSERT_EQ(
      shell("IM -size 1x1 xc:red -define webp:lossless=true one.webp").status,
      0);
  const std::string one = file("one.webp");
  ASSERT_NE(one.find("VP8L"), std::string::npos);
  writefile(path("alta.webp"), animation(one, 64, 16711728));
  writefile(path("alta2.webp"), animation(one, 64, 65584));
  writefile(path("lienzo.webp"), animation(one, 6000, 6000));
  writefile(path("pequena.webp"), animation(one, 3, 2));
  // A progressive JPEG whose frame claims 12000 x 12000, padded past the
  // check of its size against the file's: its coefficients would take
  // some 400 MiB.
  const std::string small = jpegof(scene(64, 48, 3), 64, 48, 3, false, true);
  writefile(path("progresiva.jpg"),
            reframed(small, -1, -1, 12000, 12000) + std::string(300000, '\0'));
  writefile(path("riff"),
            std::string("RIFF\xff\xff\xff\xffWEBPVP8 \0\0\0\0", 20));
  const std::string big =
      "Error: la imagen %s pasa del maximo de 65535x65535 pixeles\n";
  const std::string budget =
      "Error: la imagen %s necesita %d MiB de memoria para leerse, mas que "
      "los 384 MiB que pixraw se permite\n";
  const std::string damaged = "Error: la imagen %s esta danada o incompleta\n";
  struct Case {
    const char* command;  // PX stands for pixraw and its options
    const char* name;     // the picture as pixraw names it
    std::string message;
    int mib;  // what the budget message says is needed
  } cases[] = {
      {"PX alta.webp", "alta.webp", big, 0},
      {"PX alta2.webp", "alta2.webp", big, 0},
      {"PX /dev/stdin < alta.webp", "/dev/stdin", big, 0},
      {"PX lienzo.webp", "lienzo.webp", budget, 412},
      {"PX /dev/stdin < lienzo.webp", "/dev/stdin", budget, 412},
      {"PX progresiva.jpg", "progresiva.jpg", budget, 415},
      {"cat progresiva.jpg | PX /dev/stdin", "/dev/stdin", budget, 415},
      // A RIFF size of four gigabytes, twelve bytes after it.
      {"PX riff", "riff", damaged, 0},
      {"PX /dev/stdin < riff", "/dev/stdin", damaged, 0},
      // 512 MiB claimed, and coming: refused once the budget is reached.
      {"{ printf 'RIFF\\000\\000\\000\\040WEBP'; head -c 600000000 "
       "/dev/zero; } 2>/dev/null | PX /dev/stdin",
       "/dev/stdin", budget, 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, c.name);
    if (c.mib > 0) {
      message.replace(message.find("%d"), 2, std::to_string(c.mib));
    }
    std::string command = c.command;
    command.replace(command.find("PX"), 2,
                    "timeout 60 " + pixraw + " --tamano 13x7 -o previa");
#if !defined(__SANITIZE_ADDRESS__)
    // Sanitizers reserve terabytes of address space: there the deadline
    // alone holds.
    command = "ulimit -v 786432; " + command;
#endif
    writefile(path("previa.raw"), "anterior");
    const Outcome o = shell(command);
    EXPECT_EQ(o.out, message);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file("previa.raw"), "anterior");
  }
  // The cap and the budget leave a small animation alone.
  Outcome o = run({"-c", "pequena.webp"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file("pequena.raw"), std::string("\xff\0\0\0\0\0\0\0\0"
                                             "\0\0\0\0\0\0\0\0\0",
                                             18));
}

// Out of memory, the message names the picture: a WebP whose pixels are
// within the budget but not within the memory limit. Sanitizers reserve
// more address space than any limit; their allocator is limited instead.
TEST_F(Edges, RunningOutOfMemoryNamesThePicture) {
  SKIP_WITHOUT_IMAGEMAGICK();
  ASSERT_EQ(shell("IM -size 5000x4000 xc:gray -define webp:lossless=true "
                  "gris.webp")
                .status,
            0);
  writefile(path("previa.raw"), "anterior");
  Env env;
#if defined(__SANITIZE_ADDRESS__)
  env.set("ASAN_OPTIONS",
          "allocator_may_return_null=1:max_allocation_size_mb=40");
  const std::string limit;
#else
  const std::string limit = "ulimit -v 65536; ";
#endif
  const Outcome o =
      shell(limit + "exec timeout 60 " + pixraw + " -o previa gris.webp");
  EXPECT_EQ(o.out, "Error: no hay memoria para la imagen gris.webp\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("previa.raw"), "anterior");
}

// A photo stored sideways (EXIF orientation 6) comes out upright, as
// ImageMagick's -auto-orient shows it; so does every other orientation,
// in either byte order. --sin-girar keeps what is stored.
TEST_F(Edges, ExifOrientationIsAppliedAndCanBeKept) {
  SKIP_WITHOUT_IMAGEMAGICK();
  const int w = 40, h = 24;
  const std::string stored = jpegof(scene(w, h, 3), w, h, 3, false, false);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool big : {true, false}) {
      SCOPED_TRACE(std::to_string(orientation) + (big ? " MM" : " II"));
      writefile(path("foto.jpg"), oriented(stored, orientation, big));
      ASSERT_EQ(shell("IM foto.jpg -auto-orient rgb:ref.raw").status, 0);
      Outcome o = run({"-c", "--formato=clave", "foto.jpg"});
      EXPECT_EQ(o.status, 0) << o.out;
      const bool quarter = orientation >= 5;
      EXPECT_EQ(o.out.substr(0, o.out.find("raw=")),
                "columnas=" + std::to_string(quarter ? h : w) +
                    "\nfilas=" + std::to_string(quarter ? w : h) + "\n");
      EXPECT_EQ(firstdiff(file("foto.raw"), file("ref.raw")), "");
    }
  }
  writefile(path("foto.jpg"), oriented(stored, 6, true));
  Outcome o = run({"-c", "foto.jpg"});
  EXPECT_NE(o.out.find("Imagen foto.jpg: 24 columnas, 40 filas\n"
                       "Aviso: la imagen foto.jpg lleva la orientacion EXIF 6: "
                       "se gira un cuarto de vuelta a la derecha, como la "
                       "muestran camaras y navegadores (--sin-girar la deja "
                       "como esta guardada)\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("pixeltriad 8 24 40 foto\n"), std::string::npos);
  ASSERT_EQ(shell("IM foto.jpg rgb:ref.raw").status, 0);
  o = run({"-c", "--sin-girar", "foto.jpg"});
  EXPECT_NE(o.out.find("Imagen foto.jpg: 40 columnas, 24 filas\n"
                       "Aviso: la imagen foto.jpg lleva la orientacion EXIF "
                       "6; se deja como esta guardada, sin girar\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(firstdiff(file("foto.raw"), file("ref.raw")), "");
  // PNG's eXIf chunk, a quarter turn right by hand: a b c / d e f becomes
  // d a / e b / f c.
  const std::string tiff = std::string(
      "MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03"
      "\0\0\0\x01\0\x06\0\0\0\0\0\0",
      26);
  writefile(path("giro.png"), graypng(3, "abcdef", chunk("eXIf", tiff)));
  o = run({"giro.png"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file("giro.raw"), "daebfc");
  EXPECT_NE(o.out.find("Imagen giro.png: 2 columnas, 3 filas\n"),
            std::string::npos);
}

// Accented letters keep their base letter before the VHDL rule.
TEST_F(Edges, AccentedLettersKeepTheirBaseLetter) {
  const std::string pgm = "P5\n2 1\n255\nab";
  struct Case {
    const char* picture;
    const char* base;
  } cases[] = {
      {"\xc3\xb1"
       "and\xc3\xba.png",
       "nandu"},
      {"2024 a\xc3\xb1o.png", "n2024_ano"},
      {"\xc3\x81rbol G\xc3\xbcnther gar\xc3\xa7on.png", "Arbol_Gunther_garcon"},
      {"Stra\xc3\x9f"
       "e \xc5\x81\xc3\xb3"
       "d\xc5\xba.png",
       "Strasse_Lodz"},
      {"\xc3\x86sir \xc5\x93uvre.png", "AEsir_oeuvre"},
      // The tilde as a mark of its own after its letter.
      {"man\xcc\x83"
       "ana.png",
       "manana"},
      // Signs stay signs, other scripts stay out.
      {"3\xc3\x97"
       "4.png",
       "n3_4"},
      {"\xce\xb1\xce\xb2.png", "imagen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    writefile(path(c.picture), pgm);
    const Outcome o = run({"--formato=clave", c.picture});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("nombre=" + std::string(c.base) + "\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(file(std::string(c.base) + ".raw"), "ab");
  }
}

// The system's reason after the message that scripts match.
TEST_F(Edges, FailedOpensAndCreatesSayWhy) {
  const std::string pgm = "P5\n2 1\n255\nab";
  writefile(path("logo.pgm"), pgm);
  writefile(path("cerrado.pgm"), pgm);
  ASSERT_EQ(chmod(path("cerrado.pgm").c_str(), 0), 0);
  ASSERT_EQ(mkdir(path("carpeta.png").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("hecha.raw").c_str(), 0755), 0);
  ASSERT_EQ(symlink("bucle", path("bucle").c_str()), 0);
  const bool root = geteuid() == 0;
  // Root opens everything: the unreadable file is opened as nobody.
  Launch asnobody{pixraw, {pixraw, "cerrado.pgm"}, dir};
  if (root) asnobody.uid = 65534;
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  Outcome o = launch(asnobody);
  EXPECT_EQ(o.out, "Error al abrir el fichero cerrado.pgm: no hay permiso\n");
  EXPECT_EQ(o.status, 1);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"nada.png"}, "Error al abrir el fichero nada.png: no existe\n"},
      {{"carpeta.png"},
       "Error al abrir el fichero carpeta.png: es una carpeta\n"},
      {{"logo.pgm/x"},
       "Error al abrir el fichero logo.pgm/x: una parte del camino no es una "
       "carpeta\n"},
      {{"bucle"},
       "Error al abrir el fichero bucle: hay un bucle de enlaces "
       "simbolicos\n"},
      {{"-o", "hecha", "logo.pgm"},
       "Error al crear el fichero hecha.raw: es una carpeta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    o = run(c.args);
    EXPECT_EQ(o.out, c.message);
    EXPECT_EQ(o.status, 1);
  }
  // Two pictures: the one too many is named before the usage.
  o = run({"logo.pgm", "otra.pgm"});
  EXPECT_EQ(o.out.rfind("Error: sobra el argumento otra.pgm: pixraw "
                        "convierte una sola imagen\nUso: pixraw ",
                        0),
            0u)
      << o.out;
  EXPECT_EQ(o.status, 1);
  // A read-only file system, as root can mount one.
  if (!root) return;
  ASSERT_EQ(mkdir(path("ro").c_str(), 0755), 0);
  if (mount("tmpfs", path("ro").c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "no read-only tmpfs: " << std::strerror(errno);
  }
  o = launch({pixraw, {pixraw, "../logo.pgm"}, path("ro")});
  umount(path("ro").c_str());
  EXPECT_EQ(o.out,
            "Error al crear el fichero logo.raw: el sistema de ficheros es de "
            "solo lectura\n");
  EXPECT_EQ(o.status, 1);
}

// A ROM past the largest board (the Basys 3's 1843200 bits) is pointed
// out, with the --tamano of the same aspect within 640 x 480 that the VGA
// flow fits on the smallest (the iCEBreaker's 30 blocks of 4 Kbit): for
// 4000 x 3000 at 8 bits, 30 blocks of 512 words hold 15360 pixels, of
// which 142 x 108 (15336) is within a pixel of 4:3.
TEST_F(Edges, ARomThatFitsNoBoardIsPointedOutWithASizeThatFits) {
  writefile(path("foto.pgm"),
            pnm(5, 4000, 3000, std::string(4000 * 3000, 'x')));
  Outcome o = run({"foto.pgm"});
  EXPECT_EQ(o.status, 0);
  const std::string warning =
      "Aviso: 96000000 bits de ROM no caben en ninguna placa del proyecto "
      "(la mayor, Basys 3, tiene 1843200 bits de RAM de bloques); con "
      "--tamano 142x108 caben en la menor, iCEBreaker, de 122880 bits\n";
  EXPECT_NE(o.out.find("  8 bits por pixel: 96000000 bits (12000000 palabras "
                       "de 8 bits)\n" +
                       warning),
            std::string::npos)
      << o.out;
  o = run({"--formato=clave", "foto.pgm"});
  EXPECT_EQ(o.out,
            "columnas=4000\nfilas=3000\nraw=foto.raw\nnombre=foto\n"
            "orden=pixmono 8 4000 3000 foto\n"
            "orden_mem=pixmem mem 8 4000 3000 foto\ntamano_sugerido=142x108\n");
  // One bit of colour: three row ROMs of 10 blocks of 16 columns, 160
  // wide and up to 256 rows, of which 121 is within a pixel of 4:3.
  o = run({"--formato=clave", "-c", "-d", "foto.pgm"});
  EXPECT_NE(o.out.find("tamano_sugerido=160x121\n"), std::string::npos)
      << o.out;
  // A wide picture: at 1 bit, its rows of 640 columns would take 40
  // blocks of 16; 30 hold 480, and 4 rows keep its aspect.
  writefile(path("ancha.pgm"),
            pnm(5, 16384, 120, std::string(16384 * 120, 'x')));
  o = run({"--formato=clave", "-d", "ancha.pgm"});
  EXPECT_NE(o.out.find("tamano_sugerido=480x4\n"), std::string::npos) << o.out;
  // The size suggested makes a ROM that fits: no warning.
  o = run({"--tamano", "142x108", "foto.pgm"});
  EXPECT_EQ(o.out.find("no caben"), std::string::npos) << o.out;
  // What fits is what fits the blocks, as the flow counts them: at 1 bit
  // and 960 rows, a row of 1800 columns is 50 RAMB18 of 36 bits wide and 2
  // of 512 words deep, 100 of the Basys 3's 100; one column more, 101.
  writefile(path("justa.pgm"), pnm(5, 1800, 960, std::string(1800 * 960, 'x')));
  writefile(path("pasada.pgm"),
            pnm(5, 1801, 960, std::string(1801 * 960, 'x')));
  EXPECT_EQ(run({"-d", "justa.pgm"}).out.find("no caben"), std::string::npos);
  EXPECT_NE(run({"-d", "pasada.pgm"}).out.find("no caben"), std::string::npos);
}

// An interlaced picture whose decoded rows pass the budget is gathered in
// a temporary file, not in memory: a 16384 x 9000 palette PNG of 1 bit,
// black with every odd row white (Adam7's seventh pass), whose RGB rows
// would take 422 MiB.
TEST_F(Edges, AnInterlacedPicturePastTheBudgetIsGatheredOnDisk) {
  const uint32_t w = 16384, h = 9000;
  // Each pass: its first column and row, its steps across and down.
  const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                 {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                 {0, 1, 1, 2}};
  {
    // In a scope of its own: a child forked while the test holds these
    // would count them in pixraw's peak.
    std::string lines;
    for (int k = 0; k < 7; ++k) {
      const uint32_t* p = passes[k];
      const uint32_t across = (w - p[0] + p[2] - 1) / p[2];
      const uint32_t down = (h - p[1] + p[3] - 1) / p[3];
      const std::string row =
          '\0' + std::string((across + 7) / 8, k == 6 ? '\xff' : '\0');
      for (uint32_t y = 0; y < down; ++y) lines += row;
    }
    uLongf size = compressBound(uLong(lines.size()));
    std::string z(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&z[0]), &size,
              reinterpret_cast<const Bytef*>(lines.data()), uLong(lines.size()),
              1);
    z.resize(size);
    writefile(path("entrelazada.png"),
              "\x89PNG\r\n\x1a\n" +
                  chunk("IHDR", be32(w) + be32(h) +
                                    std::string("\x01\x03\x00\x00\x01", 5)) +
                  chunk("PLTE", std::string("\0\0\0\xff\xff\xff", 6)) +
                  chunk("IDAT", z) + chunk("IEND", ""));
  }
  Launch l{pixraw, {pixraw, "entrelazada.png"}, dir};
  l.fsizelimit = rlim_t{600} << 20;  // the temporary file: 422 MiB
  const long peak = launchpeak(l);
  ASSERT_GE(peak, 0) << "the run failed";
  struct stat st {};
  ASSERT_EQ(stat(path("entrelazada.raw").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, int64_t(w) * h);
  // Rows 0 to 3 and the last two, read where they lie.
  const int fd = open(path("entrelazada.raw").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (uint32_t y : {0u, 1u, 2u, 3u, h - 2, h - 1}) {
    std::string row(w, '?');
    ASSERT_EQ(pread(fd, &row[0], w, off_t(y) * w), ssize_t(w));
    EXPECT_EQ(row, std::string(w, y % 2 ? '\xff' : '\0')) << "row " << y;
  }
  close(fd);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(peak, 16 * 1024) << "KiB";
#endif
}

}  // namespace
