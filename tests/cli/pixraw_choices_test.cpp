// pixraw's choices at their edges: a WebP's memory at exactly the budget
// and one byte past it, counting the file's own bytes; a file past the
// budget refused before it is read; a WebP animation without alpha, a
// single frame, a lossless still's extra pixels; a RIFF that is no WebP; a
// GIF whose transparent index is 0; the size and name limits; a palette's
// fit counted at its own index width; which file of a set a failure names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forge.h"
#include "harness.h"
#include "pixrawcase.h"

namespace {

const std::string pixraw = PIXROM_PIXRAW;
const std::string faultshim = PIXROM_FAULTSHIM;

// A WebP animation of one frame on a canvas of the given size: VP8X with
// `flags` (0x10 alpha, 0x02 animation), the frame the VP8L chunk of a
// one-pixel lossless WebP, then a chunk of `pad` bytes no reader knows.
std::string animation(const std::string& onepixel, uint32_t columns,
                      uint32_t rows, char flags, size_t pad) {
  const std::string vp8l = onepixel.substr(onepixel.find("VP8L"));
  const std::string vp8x = "VP8X" + le32(10) + std::string(1, flags) +
                           std::string(3, '\0') + le24(columns - 1) +
                           le24(rows - 1);
  const std::string anim = "ANIM" + le32(6) + le32(0) + le16(0);
  std::string frame = le24(0) + le24(0) + le24(0) + le24(0) + le24(100) +
                      std::string(1, '\0') + vp8l;
  if (frame.size() % 2) frame += '\0';
  std::string body =
      "WEBP" + vp8x + anim + "ANMF" + le32(uint32_t(frame.size())) + frame;
  if (pad > 0) body += "XPAD" + le32(uint32_t(pad)) + std::string(pad, '\0');
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

// A lossless WebP still of the given size whose header alone is whole:
// enough for its size and kind, damaged past them.
std::string losslessheader(uint32_t columns, uint32_t rows) {
  const uint32_t bits = (columns - 1) | (rows - 1) << 14;
  const std::string vp8l = std::string(1, '\x2f') + le32(bits) +
                           std::string(11, '\0');  // 16 bytes, even
  const std::string body = "WEBPVP8L" + le32(uint32_t(vp8l.size())) + vp8l;
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

class PixrawChoices : public PixrawCase {
 protected:
  std::string onepixel() {
    if (shell("IM -size 1x1 xc:red -define webp:lossless=true one.webp")
            .status != 0) {
      return "";
    }
    return file("one.webp");
  }
};

std::string budget(const std::string& name, int mib) {
  return "Error: la imagen " + name + " necesita " + std::to_string(mib) +
         " MiB de memoria para leerse, mas que los 384 MiB que pixraw se "
         "permite\n";
}

// An animation's decoder holds three canvases of 4 bytes a pixel beside
// the file: 12 x 4096 x 8191 = 402604032 bytes, and a file of 49152 bytes
// makes 402653184, 384 MiB exactly, which is read; two bytes more are
// refused, and the message rounds 384 MiB and 2 bytes up to 385.
TEST_F(PixrawChoices, AWebPAtExactlyTheBudgetIsReadAndItsBytesCount) {
  SKIP_WITHOUT_IMAGEMAGICK();
  const std::string one = onepixel();
  ASSERT_NE(one.find("VP8L"), std::string::npos);
  const size_t bare = animation(one, 4096, 8191, '\x12', 0).size();
  ASSERT_LT(bare + 8, size_t{49152});
  const size_t pad = 49152 - bare - 8;
  const std::string exact = animation(one, 4096, 8191, '\x12', pad);
  ASSERT_EQ(exact.size(), size_t{49152});
  writefile(path("justo.webp"), exact);
  writefile(path("pasa.webp"), animation(one, 4096, 8191, '\x12', pad + 2));
  Outcome o = run({"--tamano", "2x4", "-c", "justo.webp"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The red pixel is the top left of the canvas, whose first eighth of a
  // column and of a row is all the first output pixel has: 1/2048 of it
  // is red, which rounds to nothing; the rest is transparent, over black.
  EXPECT_EQ(file("justo.raw"), std::string(24, '\0'));
  writefile(path("previa.raw"), "anterior");
  o = run({"--tamano", "2x4", "-c", "-o", "previa", "pasa.webp"});
  EXPECT_EQ(o.out, budget("pasa.webp", 385));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("previa.raw"), "anterior");
}

// A WebP file of 500 MiB is refused by its RIFF size alone: nothing of it
// is read, so that within a limit of 256 MiB of address space the message
// is the budget's and not one of memory.
TEST_F(PixrawChoices, AWebPFilePastTheBudgetIsRefusedBeforeItIsRead) {
  const int64_t total = int64_t{500} << 20;
  std::string head = "RIFF" + le32(uint32_t(total - 8)) + "WEBPVP8L" +
                     le32(uint32_t(total - 20)) + "\x2f";
  writefile(path("grande.webp"), head);
  ASSERT_EQ(truncate(path("grande.webp").c_str(), off_t(total)), 0);
  std::string command = "exec " + pixraw + " --tamano 2x2 grande.webp";
#if !defined(__SANITIZE_ADDRESS__)
  command = "ulimit -v 262144; " + command;
#endif
  const Outcome o = shell(command);
  EXPECT_EQ(o.out, budget("grande.webp", 500));
  EXPECT_EQ(o.status, 1);
}

// A lossless still's decoder holds 4 bytes a pixel of its own beside the
// 3 of the output: 10000 x 10000 pixels take 700000000 bytes and the 36
// of the file, 668 MiB rounded up.
TEST_F(PixrawChoices, ALosslessWebPCountsItsDecodersPixels) {
  writefile(path("sin.webp"), losslessheader(10000, 10000));
  ASSERT_EQ(file("sin.webp").size(), size_t{36});
  const Outcome o = run({"--tamano", "2x2", "sin.webp"});
  EXPECT_EQ(o.out, budget("sin.webp", 668));
  EXPECT_EQ(o.status, 1);
}

// An animation of a single frame is no animation, and one without the
// alpha flag still comes from its decoder with alpha: 3 x 2 pixels, the
// red one at the top left, the rest transparent over black, and nothing
// said of frames.
TEST_F(PixrawChoices, AOneFrameAnimationWithoutAlphaIsItsFrame) {
  SKIP_WITHOUT_IMAGEMAGICK();
  const std::string one = onepixel();
  ASSERT_NE(one.find("VP8L"), std::string::npos);
  writefile(path("anim.webp"), animation(one, 3, 2, '\x02', 0));
  const Outcome o = run({"-c", "anim.webp"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("fotogramas"), std::string::npos) << o.out;
  EXPECT_EQ(file("anim.raw"), "\xff" + std::string(17, '\0'));
  // ImageMagick's reading, laid over black, is the same.
  ASSERT_EQ(
      shell("IM anim.webp -background black -flatten -depth 8 rgb:ref.raw")
          .status,
      0);
  EXPECT_EQ(file("ref.raw"), file("anim.raw"));
}

// A GIF of 2 x 1 pixels, indices 0 and 1 of a table of white and red,
// whose graphic control extension makes index 0 transparent: black and
// red over black, as ImageMagick lays it. LZW of minimum code size 2:
// clear (4), 0, 1, end (5), three bits each from the lowest: 0x44 0x0a.
TEST_F(PixrawChoices, AGifsTransparentIndexZeroIsTransparent) {
  const std::string gif = std::string("GIF89a", 6) + le16(2) + le16(1) +
                          "\x80" + std::string("\0\0", 2) + "\xff\xff\xff\xff" +
                          std::string("\0\0", 2) + "\x21\xf9\x04\x01" +
                          std::string("\0\0\0\0", 4) + "\x2c" + le16(0) +
                          le16(0) + le16(2) + le16(1) +
                          std::string("\0\x02\x02\x44\x0a\0", 6) + "\x3b";
  writefile(path("tr.gif"), gif);
  const Outcome o = run({"-c", "tr.gif"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file("tr.raw"), std::string("\0\0\0\xff\0\0", 6));
  if (!imagemagick().empty()) {
    ASSERT_EQ(shell("IM tr.gif -background black -flatten -depth 8 "
                    "rgb:ref.raw")
                  .status,
              0);
    EXPECT_EQ(file("ref.raw"), file("tr.raw"));
  }
}

// An interlaced GIF of 40000 x 40000 gathers its 1600000000 index bytes on
// disk, and a palette's 16384 x 16384 rows of 3 bytes, 805306368 more,
// would go there too: 2405306368 bytes together, 2294 MiB rounded up,
// past the 2048 MiB the spills may take, and refused before either is
// written.
TEST_F(PixrawChoices, TheSpillsOfOneRunShareTheirBudget) {
  std::string lzw = std::string(1, '\x02');
  for (int i = 0; i < 400; ++i) lzw += '\xff' + std::string(255, '\0');
  const std::string gif = std::string("GIF89a", 6) + le16(40000) + le16(40000) +
                          "\x80" + std::string("\0\0", 2) + "\xff\xff\xff" +
                          std::string(3, '\0') + "\x2c" + le16(0) + le16(0) +
                          le16(40000) + le16(40000) + "\x40" + lzw +
                          std::string(1, '\0') + "\x3b";
  writefile(path("entrelazada.gif"), gif);
  Env env;
  env.set("TMPDIR", dir);
  writefile(path("previa.raw"), "anterior");
  const Outcome o = run({"--paleta", "16", "--tamano", "16384x16384", "-o",
                         "previa", "entrelazada.gif"});
  EXPECT_EQ(o.out,
            "Error: la imagen entrelazada.gif necesita 2294 MiB de disco "
            "temporal para leerse, mas que los 2048 MiB que pixraw se "
            "permite\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("previa.raw"), "anterior");
}

// A JPEG with an EXIF block of the given IFD entries (12 bytes each, little
// endian), after its start marker.
std::string withexif(const std::string& jpeg,
                     const std::vector<std::string>& entries) {
  std::string tiff =
      std::string("II*\0", 4) + le32(8) + le16(uint32_t(entries.size()));
  for (const std::string& e : entries) tiff += e;
  tiff += le32(0);
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  const uint32_t n = uint32_t(exif.size() + 2);
  return jpeg.substr(0, 2) + "\xff\xe1" + char(n >> 8) + char(n & 255) + exif +
         jpeg.substr(2);
}

// EXIF's orientation is a SHORT of count 1, wherever it stands among the
// entries: after the camera's make it turns the picture (6: a quarter turn
// right, 2 x 1 read as 1 x 2); as a LONG, or a SHORT of count 2, it is no
// orientation and the picture stays as stored.
TEST_F(PixrawChoices, AnExifOrientationIsAShortOfCountOneAnywhereInItsIfd) {
  SKIP_WITHOUT("cjpeg");
  writefile(path("dos.pgm"), pnm(5, 2, 1, "\x20\xe0"));
  ASSERT_EQ(shell("cjpeg -grayscale dos.pgm > dos.jpg").status, 0);
  const std::string jpeg = file("dos.jpg");
  const std::string make = le16(0x010f) + le16(2) + le32(4) + le32(0);
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    const char* first;  // the report's first line
  } cases[] = {
      {"detras.jpg",
       {make, le16(0x0112) + le16(3) + le32(1) + le16(6) + le16(0)},
       "Imagen detras.jpg: 1 columnas, 2 filas\n"},
      {"larga.jpg",
       {le16(0x0112) + le16(4) + le32(1) + le32(6)},
       "Imagen larga.jpg: 2 columnas, 1 filas\n"},
      {"doble.jpg",
       {le16(0x0112) + le16(3) + le32(2) + le16(6) + le16(6)},
       "Imagen doble.jpg: 2 columnas, 1 filas\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writefile(path(c.name), withexif(jpeg, c.entries));
    const Outcome o = run({c.name});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n') + 1), c.first);
  }
}

// What is refused as not a picture or as damaged, and what is read at
// the edges of what is allowed.
TEST_F(PixrawChoices, TheEdgesOfWhatIsReadOrRefused) {
  writefile(path("sonido.wav"),
            "RIFF" + le32(36) + "WAVEfmt " + std::string(28, '\0'));
  // netpbm's largest maxval is 65535.
  writefile(path("max.pgm"), "P5\n1 1\n65536\n\x01\x02");
  writefile(path("uno.pgm"), "P5\n2 1\n255\n\x10\xf0");
  struct Case {
    std::vector<std::string> args;
    std::string says;  // the message's first line, or "" for none
    int status;
  } cases[] = {
      {{"sonido.wav"},
       "Error: el fichero sonido.wav no es una imagen PNG, JPEG, GIF, WebP, "
       "BMP o PNM\n",
       1},
      {{"max.pgm"}, "Error: la imagen max.pgm esta danada o incompleta\n", 1},
      {{"--tamano", "1x16384", "uno.pgm"}, "", 0},
      {{"--tamano", "16384x1", "uno.pgm"}, "", 0},
      {{"--tamano", "1x16385", "uno.pgm"},
       "Error: tamano no valido: 1x16385 (se espera COLxFIL, por ejemplo "
       "320x240, de 1 a 16384)\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << o.out;
    if (!c.says.empty()) {
      EXPECT_EQ(o.out.substr(0, c.says.size()), c.says);
    }
  }
  EXPECT_EQ(file("uno.raw").size(), size_t{16384});
}

// WebP's animated canvas may be as large as 2^24 a side; 65535 is the
// largest that pixraw reads, on either side.
TEST_F(PixrawChoices, AWebPCanvasOf65535IsRead) {
  SKIP_WITHOUT_IMAGEMAGICK();
  const std::string one = onepixel();
  ASSERT_NE(one.find("VP8L"), std::string::npos);
  writefile(path("alta.webp"), animation(one, 1, 65535, '\x12', 0));
  writefile(path("ancha.webp"), animation(one, 65535, 1, '\x12', 0));
  for (const char* name : {"alta.webp", "ancha.webp"}) {
    SCOPED_TRACE(name);
    const Outcome o = run({"--tamano", "1x1", "-o", "x", name});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(file("x.raw"), std::string(1, '\0'));
  }
}

// Names: a combining mark past U+033F goes as the others do, a leading
// digit takes an n, and an output name that is only the extension keeps
// it as the name.
TEST_F(PixrawChoices, NamesAtTheEdgesOfTheirRules) {
  const std::string grey = "P5\n2 1\n255\n\x10\xf0";
  writefile(path("a\xcd\xa1"
                 "b.pgm"),
            grey);
  writefile(path("0abc.pgm"), grey);
  writefile(path("uno.pgm"), grey);
  struct Case {
    std::vector<std::string> args;
    const char* written;
  } cases[] = {
      {{"a\xcd\xa1"
        "b.pgm"},
       "ab.raw"},
      {{"0abc.pgm"}, "n0abc.raw"},
      {{"-o", ".raw", "uno.pgm"}, "raw.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(file(c.written), "\x10\xf0");
  }
}

// A palette of 16 colours takes 4 bits an index: 640 x 480 x 4 =
// 1228800 bits, 38 Basys 3 blocks of 8192 words of 4 bits, within its 50,
// so nothing is said of boards; at 8 bits it would be 2457600 bits, past
// the Basys 3's 1843200. The dithering of 444 with a palette is the
// palette's dithering.
TEST_F(PixrawChoices, APaletteFitsAtItsOwnIndexWidthAndDithersFor444) {
  std::string pixels;
  for (int i = 0; i < 64 * 48; ++i) {
    pixels += char(i % 64 * 4);
    pixels += char(i / 64 * 5);
    pixels += char((i * 7) % 256);
  }
  writefile(path("rampa.ppm"), pnm(6, 64, 48, pixels));
  Outcome o = run({"--paleta", "16", "--tamano", "640x480", "rampa.ppm"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("no caben"), std::string::npos) << o.out;
  o = run({"--paleta", "4", "--difuminado", "-o", "d", "rampa.ppm"});
  ASSERT_EQ(o.status, 0) << o.out;
  o = run({"--paleta", "4", "--difuminado=444", "-o", "t", "rampa.ppm"});
  ASSERT_EQ(o.status, 0) << o.out;
  o = run({"--paleta", "4", "-o", "s", "rampa.ppm"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file("t.raw"), file("d.raw"));
  EXPECT_EQ(file("t_paleta.raw"), file("d_paleta.raw"));
  EXPECT_NE(file("t.raw"), file("s.raw"));
}

// A palette's preview shows each entry as the screen does, its top 4 bits
// of each channel repeated: 100 shows as 102, 200 as 204, 30 as 17, 7 as 0.
TEST_F(PixrawChoices, APalettesPreviewShowsTheScreensLevels) {
  SKIP_WITHOUT_IMAGEMAGICK();
  writefile(path("dos.ppm"), pnm(6, 2, 1, "\x64\x64\x64\xc8\x1e\x07"));
  const Outcome o = run({"--paleta", "4", "--vista", "v.png", "dos.ppm"});
  ASSERT_EQ(o.status, 0) << o.out;
  ASSERT_EQ(shell("IM v.png -depth 8 rgb:v.rgb").status, 0);
  EXPECT_EQ(file("v.rgb"), "\x66\x66\x66\xcc\x11" + std::string(1, '\0'));
}

// Which file of a set a failure names: the first whose write failed when
// two do, the preview when only it fails, the preview when only it cannot
// be put in place.
TEST_F(PixrawChoices, AFailureNamesTheFileThatFailed) {
  std::string noise;
  uint32_t seed = 1;
  for (int i = 0; i < 40 * 40 * 3; ++i) {
    seed = seed * 1103515245 + 12345;
    noise += char(seed >> 24);
  }
  writefile(path("ruido.ppm"), pnm(6, 40, 40, noise));
  struct Case {
    const char* why;
    std::vector<std::string> args;
    rlim_t limit;
    std::string fault;
    std::string says;  // the message's first line
  } cases[] = {
      // 1600 indices and 768 bytes of palette, over a limit of 100.
      {"both writes",
       {"--paleta", "256", "-o", "x", "ruido.ppm"},
       100,
       "",
       "Error al escribir el fichero x.raw: pasa del tamano de fichero que "
       "se permite\n"},
      // 1600 indices and 768 bytes within 1700; a preview of noise, 4800
      // bytes of 4-bit levels before compression, is not.
      {"the preview's write",
       {"--paleta", "256", "--vista", "x.png", "-o", "x", "ruido.ppm"},
       1700,
       "",
       "Error al escribir el fichero x.png: pasa del tamano de fichero que "
       "se permite\n"},
      {"the preview's rename",
       {"--vista", "x.png", "-o", "x", "ruido.ppm"},
       testfsizelimit,
       "rename:x.png",
       "Error al escribir el fichero x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Env env;
    if (!c.fault.empty()) env.shim(faultshim, c.fault);
    std::vector<std::string> argv = {pixraw};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Launch l{pixraw, argv, dir};
    l.fsizelimit = c.limit;
    const Outcome o = launch(l);
    EXPECT_EQ(o.status, 1) << o.out;
    EXPECT_EQ(o.out.substr(0, c.says.size()), c.says) << o.out;
  }
}

}  // namespace
