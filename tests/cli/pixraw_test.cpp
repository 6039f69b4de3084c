// pixraw end to end, on pictures the project draws: the raw files against
// independent references (ImageMagick, netpbm, sums done here), the report
// it prints, every kind of bad input, and the chain on to the ROM tools.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forge.h"
#include "harness.h"

namespace {

const std::string pixraw = PIXROM_PIXRAW;
const std::string pixmono = PIXROM_PIXMONO;
const std::string pixeltriad = PIXROM_PIXELTRIAD;
const int W = 64, H = 48;

class Pixraw : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchdir();
    ASSERT_EQ(launch({PIXROM_DRAWSAMPLE,
                      {"drawsample", dir, std::to_string(W), std::to_string(H)},
                      dir})
                  .status,
              0);
    gray = readfile(path("muestra.raw"));
    rgb = readfile(path("muestracolor.raw"));
  }
  void TearDown() override { keepordelete(dir); }

  Outcome run(const std::vector<std::string>& args) {
    return runtool(pixraw, args, dir);
  }
  // Runs a reference tool through the shell; true when it succeeded.
  // IM stands for ImageMagick's program.
  bool shell(std::string command) {
    for (size_t at; (at = command.find("IM ")) != std::string::npos;) {
      command.replace(at, 2, imagemagick());
    }
    return launch({"/usr/bin/timeout",
                   {"timeout", "-k", "5", "120", "/bin/sh", "-c", command},
                   dir})
               .status == 0;
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }

  std::string dir, gray, rgb;
};

TEST_F(Pixraw, GrayAndColorPicturesGiveTheirSamplesAndTheNextCommand) {
  Outcome o = run({"muestra.png"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "Imagen muestra.png: 64 columnas, 48 filas\n"
            "Escrito muestra.raw: 3072 bytes, gris por pixel\n"
            "Siguiente paso:\n"
            "  pixmono 8 64 48 muestra\n"
            "o un fichero de memoria (mem, memb, coe, mif, hex, mi o v):\n"
            "  pixmem mem 8 64 48 muestra\n"
            "Tamano de la ROM:\n"
            "  1 bit por pixel:  3072 bits (48 palabras de 64 bits)\n"
            "  8 bits por pixel: 24576 bits (3072 palabras de 8 bits)\n");
  EXPECT_EQ(firstdiff(file("muestra.raw"), gray), "");
  o = run({"--color", "-o", "sub", "muestracolor.png"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "Imagen muestracolor.png: 64 columnas, 48 filas\n"
            "Escrito sub.raw: 9216 bytes, rojo, verde y azul por pixel\n"
            "Siguiente paso:\n"
            "  pixeltriad 8 64 48 sub\n"
            "o un fichero de memoria (mem, memb, coe, mif, hex, mi o v):\n"
            "  pixmem mem rgb444 64 48 sub\n"
            "Tamano de la ROM, por cada plano de color:\n"
            "  1 bit por pixel:  3072 bits (48 palabras de 64 bits)\n"
            "  8 bits por pixel: 24576 bits (3072 palabras de 8 bits)\n");
  EXPECT_EQ(firstdiff(file("sub.raw"), rgb), "");
  // Grey to colour copies the sample to every plane.
  ASSERT_EQ(run({"-c", "-o", "g3", "muestra.png"}).status, 0);
  std::string tripled;
  for (char v : gray) tripled += std::string(3, v);
  EXPECT_EQ(firstdiff(file("g3.raw"), tripled), "");
}

// Scripts read the facts as keys, in a fixed order, and nothing else; a
// failure still says why in Spanish and fails.
TEST_F(Pixraw, KeyFormatGivesTheFactsAlone) {
  Outcome o = run({"--formato=clave", "-t", "20x10", "muestra.png"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "columnas=20\n"
            "filas=10\n"
            "raw=muestra.raw\n"
            "nombre=muestra\n"
            "orden=pixmono 8 20 10 muestra\n"
            "orden_mem=pixmem mem 8 20 10 muestra\n");
  EXPECT_EQ(file("muestra.raw").size(), 200u);
  o = run({"-c", "-d", "--formato", "clave", "-o", "x", "muestracolor.png"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "columnas=64\nfilas=48\nraw=x.raw\nnombre=x\n"
            "orden=pixeltriad 1 64 48 x\n"
            "orden_mem=pixmem mem rgb444 64 48 x\n");
  o = run({"--formato=clave", "nada.png"});
  EXPECT_EQ(o.out, "Error al abrir el fichero nada.png: no existe\n");
  EXPECT_EQ(o.status, 1);
  o = run({"--formato=json", "muestra.png"});
  EXPECT_EQ(o.out,
            "Error: formato no valido: json (se espera texto o clave)\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(run({"--formato=texto", "muestra.png"}).out.rfind("Imagen ", 0),
            0u);
}

TEST_F(Pixraw, AlphaIsCompositedOverBlack) {
  ASSERT_EQ(run({"-c", "muestraalfa.png"}).status, 0);
  const std::string got = file("muestraalfa.raw");
  ASSERT_EQ(got.size(), rgb.size());
  for (int i = 0; i < W * H * 3; ++i) {
    const int x = i / 3 % W, alpha = 255 - x * 255 / (W - 1);
    const int want = (uint8_t(rgb[i]) * alpha + 127) / 255;
    ASSERT_EQ(uint8_t(got[i]), want) << "sample " << i;
  }
}

TEST_F(Pixraw, RawFilesMatchImageMagickAndNetpbm) {
  SKIP_WITHOUT_IMAGEMAGICK();
  SKIP_WITHOUT("pngtopnm");
  ASSERT_TRUE(shell("IM muestra.png -depth 8 gray:im.raw"));
  ASSERT_TRUE(shell("IM muestracolor.png -depth 8 rgb:imc.raw"));
  ASSERT_TRUE(shell("pngtopnm muestracolor.png | ppmtopgm > nb.pgm"));
  ASSERT_EQ(run({"muestra.png", "-o", "g"}).status, 0);
  ASSERT_EQ(run({"-c", "muestracolor.png", "-o", "c"}).status, 0);
  ASSERT_EQ(run({"muestracolor.png", "-o", "y"}).status, 0);
  EXPECT_EQ(firstdiff(file("g.raw"), file("im.raw")), "");
  EXPECT_EQ(firstdiff(file("c.raw"), file("imc.raw")), "");
  const std::string pgm = file("nb.pgm");
  EXPECT_EQ(firstdiff(file("y.raw"), pgm.substr(pgm.size() - W * H)), "");
}

TEST_F(Pixraw, ResizingAveragesTheAreasItCovers) {
  ASSERT_EQ(run({"--tamano", "32x24", "muestra.png", "-o", "half"}).status, 0);
  const std::string got = file("half.raw");
  ASSERT_EQ(got.size(), 32u * 24u);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      int sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += uint8_t(gray[(2 * y + k / 2) * W + 2 * x + k % 2]);
      }
      ASSERT_EQ(uint8_t(got[y * 32 + x]), (sum + 2) / 4) << x << "," << y;
    }
  }
  // Up and down by other factors keeps a flat area flat: the weights of
  // every new pixel add up to one.
  writefile(path("llana.pgm"), pnm(5, W, H, std::string(W * H, 'M')));
  for (const char* size : {"100x7", "7x100", "13x47", "640x480"}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(run({"-t", size, "llana.pgm", "-o", "odd"}).status, 0);
    const std::string odd = file("odd.raw");
    const std::string s = size;
    EXPECT_EQ(odd, std::string(size_t(std::stoi(s)) *
                                   size_t(std::stoi(s.substr(s.find('x') + 1))),
                               'M'));
  }
}

// The sample's grey card is the grey that pixraw makes of its colour card.
TEST_F(Pixraw, TheDrawnGrayIsTheGrayOfTheColorCard) {
  ASSERT_EQ(run({"-o", "gris", "muestracolor.png"}).status, 0);
  EXPECT_EQ(firstdiff(file("gris.raw"), gray), "");
}

TEST_F(Pixraw, DitheringKeepsTheMeanWithOnlyBlackAndWhite) {
  ASSERT_EQ(run({"--difuminado", "muestra.png"}).status, 0);
  const std::string got = file("muestra.raw");
  ASSERT_EQ(got.size(), gray.size());
  long before = 0, after = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(uint8_t(got[i]) == 0 || uint8_t(got[i]) == 255) << i;
    before += uint8_t(gray[i]);
    after += uint8_t(got[i]);
  }
  EXPECT_NEAR(double(after) / got.size(), double(before) / got.size(), 2.0);
}

// Rec. 601 luma in 256ths, rounded: ppmtopgm's grey, worked out here.
std::string luma(const std::string& rgb) {
  std::string out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int r = uint8_t(rgb[i]), g = uint8_t(rgb[i + 1]),
              b = uint8_t(rgb[i + 2]);
    out += char((77 * r + 150 * g + 29 * b + 128) >> 8);
  }
  return out;
}

// Every format pixraw reads, made from the card by ImageMagick: colour
// gives the samples that ImageMagick decodes, or netpbm's for 16-bit
// samples (its pamdepth rounds them as pixraw does, ImageMagick not
// quite); grey gives netpbm's ppmtopgm of them, whose weights pixraw
// shares. netpbm reads no WebP: there the grey is worked out here.
TEST_F(Pixraw, EveryFormatMatchesImageMagickAndNetpbm) {
  SKIP_WITHOUT_IMAGEMAGICK();
  SKIP_WITHOUT("anytopnm");
  struct Made {
    const char* name;
    const char* make;  // ImageMagick's options and output, after the card
    bool exact;        // the card's own samples come back
    bool wide;         // 16-bit samples: netpbm is the colour reference
    bool netpbm;       // netpbm reads it
  } made[] = {
      {"paleta.png", "PNG8:paleta.png", true, false, true},
      {"entrelazada.png", "-interlace PNG entrelazada.png", true, false, true},
      {"hondo.png", "-evaluate multiply 0.997 -depth 16 PNG48:hondo.png", false,
       true, true},
      {"foto.jpg", "-quality 90 foto.jpg", false, false, true},
      {"progresiva.jpg", "-quality 80 -interlace JPEG progresiva.jpg", false,
       false, true},
      {"gris.jpg", "-colorspace gray -quality 90 gris.jpg", false, false, true},
      {"tarjeta.gif", "tarjeta.gif", true, false, true},
      {"entrelazada.gif", "-interlace GIF entrelazada.gif", true, false, true},
      {"perdida.webp", "-quality 80 perdida.webp", false, false, false},
      {"exacta.webp", "-define webp:lossless=true exacta.webp", true, false,
       false},
      {"p6.ppm", "-depth 8 p6.ppm", true, false, true},
      {"p3.ppm", "-compress none p3.ppm", true, false, true},
      {"p16.ppm", "-evaluate multiply 0.997 -depth 16 p16.ppm", false, true,
       true},
      {"p5.pgm", "-colorspace gray -depth 16 p5.pgm", false, true, true},
      {"tarjeta.bmp", "tarjeta.bmp", true, false, true},
      {"v3.bmp", "BMP3:v3.bmp", true, false, true},
      {"paleta.bmp", "-type Palette -compress None paleta.bmp", true, false,
       true},
      {"cuatro.bmp", "-colors 16 -compress None BMP3:cuatro.bmp", false, false,
       true},
      {"565.bmp", "-define bmp:subtype=RGB565 565.bmp", false, false, false},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    const std::string name = m.name;
    ASSERT_TRUE(shell("IM muestracolor.png " + std::string(m.make)));
    ASSERT_EQ(run({"-c", "-o", "c", name}).status, 0);
    ASSERT_EQ(run({"-o", "g", name}).status, 0);
    const std::string color = file("c.raw");
    if (m.exact) {
      EXPECT_EQ(firstdiff(color, rgb), "");
    }
    if (m.wide) {
      ASSERT_TRUE(shell("anytopnm " + name +
                        " | pamdepth 255 | ppmtoppm > "
                        "nb.ppm"));
      const std::string ppm = file("nb.ppm");
      EXPECT_EQ(firstdiff(color, ppm.substr(ppm.size() - 3 * W * H)), "");
    } else {
      ASSERT_TRUE(shell("IM " + name + " -depth 8 rgb:im.raw"));
      EXPECT_EQ(firstdiff(color, file("im.raw")), "");
    }
    if (m.netpbm) {
      ASSERT_TRUE(
          shell("anytopnm " + name + " | pamdepth 255 | ppmtopgm > nb.pgm"));
      const std::string pgm = file("nb.pgm");
      EXPECT_EQ(firstdiff(file("g.raw"), pgm.substr(pgm.size() - W * H)), "");
    } else {
      EXPECT_EQ(firstdiff(file("g.raw"), luma(color)), "");
    }
  }
}

// Transparency in every format that has it is laid over black: each
// sample times its alpha, from ImageMagick's own RGBA decoding.
TEST_F(Pixraw, TransparencyIsLaidOverBlackInEveryFormat) {
  SKIP_WITHOUT_IMAGEMAGICK();
  // The GIF's transparent entry is white, so that it shows if taken as
  // opaque.
  const char* const made[] = {
      "PNG8:paleta.png", "-transparent-color white transparente.gif",
      "-define webp:lossless=true alfa.webp", "-depth 16 PNG64:hondo.png"};
  for (const char* m : made) {
    const std::string imoptions = m;
    const std::string name = imoutput(imoptions);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shell("IM muestraalfa.png " + imoptions));
    ASSERT_TRUE(shell("IM " + name + " -depth 8 rgba:im.raw"));
    ASSERT_EQ(run({"-c", "-o", "c", name}).status, 0);
    const std::string rgba = file("im.raw"), got = file("c.raw");
    ASSERT_EQ(got.size() * 4, rgba.size() * 3);
    bool seethrough = false;
    for (size_t i = 0; i < got.size(); ++i) {
      const int a = uint8_t(rgba[i / 3 * 4 + 3]);
      const int want = (uint8_t(rgba[i / 3 * 4 + i % 3]) * a + 127) / 255;
      seethrough = seethrough || a == 0;
      ASSERT_EQ(uint8_t(got[i]), want) << "sample " << i;
    }
    EXPECT_TRUE(seethrough);
  }
}

// A 16-bit sample v is round(v * 255 / 65535), netpbm's pamdepth 255, not
// its top byte: 0x00FF is 1, 0x8080 is 128 and 0xFF00 is 254.
TEST_F(Pixraw, SixteenBitSamplesAreRoundedToEightBits) {
  const std::string wide = std::string("\x00\xff\x80\x80\xff\x00\xff\xff", 8);
  writefile(path("hondo.png"), png(ihdr(4, 1, 16, 0), scanlines(wide, 8)));
  writefile(path("hondo.pgm"), pnm(5, 4, 1, wide, 65535));
  for (const char* name : {"hondo.png", "hondo.pgm"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run({"-o", "h", name}).status, 0);
    EXPECT_EQ(file("h.raw"), std::string("\x01\x80\xfe\xff", 4));
  }
}

// PNM at every maxval: each sample v becomes round(v * 255 / maxval), as
// pamdepth 255 makes it; plain (ASCII) files read like binary ones.
TEST_F(Pixraw, PnmSamplesAreScaledFromTheirMaxval) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
    bool color;
  } cases[] = {
      {"uno.pgm", "P5\n3 1\n1\n" + std::string("\x00\x01\x01", 3),
       std::string("\x00\xff\xff", 3), false},
      {"quince.pgm", "P5 3 1 15 " + std::string("\x00\x07\x0f", 3),
       std::string("\x00\x77\xff", 3), false},
      {"mil.pgm",
       "P5\n# comentario\n3 1\n1000\n" +
           std::string("\x00\x00\x01\xf4\x03\xe8", 6),
       std::string("\x00\x80\xff", 3), false},
      {"llano.pgm", "P2\n3 1\n1000\n0 500\n1000\n",
       std::string("\x00\x80\xff", 3), false},
      {"llano.pbm", "P1\n3 2\n0 1 0\n110\n",
       std::string("\xff\x00\xff\x00\x00\xff", 6), false},
      {"bits.pbm", "P4\n3 2\n" + std::string("\x40\xc0", 2),
       std::string("\xff\x00\xff\x00\x00\xff", 6), false},
      {"llano.ppm", "P3 1 1 15 15 0 7\n", std::string("\xff\x00\x77", 3), true},
      // The raster no longer than it must be: one digit a sample, each
      // ended by one blank, the last too (netpbm and ImageMagick refuse a
      // last number that the end of the file cuts).
      {"justo.pgm", "P2 2 1 9 0 9\n", std::string("\x00\xff", 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writefile(path(c.name), c.bytes);
    Outcome o =
        c.color ? run({"-c", "-o", "p", c.name}) : run({"-o", "p", c.name});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(file("p.raw"), c.want);
  }
}

// A PNG whose bytes are changed in one place each, and keeps its CRCs
// right where the change is not the CRC's to catch.
std::string flipped(std::string png, size_t at) {
  png[at] ^= 0x01;
  return png;
}

// Fixes the CRC of the chunk whose data begins at `data`.
std::string recrc(std::string png, size_t data) {
  const uint32_t length = uint32_t(uint8_t(png[data - 8])) << 24 |
                          uint32_t(uint8_t(png[data - 7])) << 16 |
                          uint32_t(uint8_t(png[data - 6])) << 8 |
                          uint8_t(png[data - 5]);
  png.replace(data + length, 4, be32(crc(png.substr(data - 4, length + 4))));
  return png;
}

TEST_F(Pixraw, DamagedAndUnusualFilesAreRefusedAndLeaveTheEarlierRawFile) {
  const std::string card = file("muestra.png");
  // A palette PNG of four colours, two rows of four pixels.
  const std::string palette = png(
      ihdr(4, 2, 8, 3),
      scanlines(std::string("\x00\x01\x02\x03\x03\x02\x01\x00", 8), 4),
      chunk(
          "PLTE",
          std::string("\x00\x00\x00\x50\x50\x50\xa0\xa0\xa0\xff\xff\xff", 12)));
  const size_t plte = palette.find("PLTE") + 4;
  const size_t idat = card.find("IDAT") + 4;
  const uint32_t idatlength =
      uint32_t(uint8_t(card[idat - 6])) << 8 | uint8_t(card[idat - 5]);
  struct Case {
    const char* name;
    std::string bytes;  // empty: no such file
    const char* message;
  } cases[] = {
      {"nada.png", "", "Error al abrir el fichero nada.png: no existe\n"},
      {"texto.png", "hola\n",
       "Error: el fichero texto.png no es una imagen PNG, JPEG, GIF, WebP, BMP "
       "o "
       "PNM\n"},
      {"corta.png", card.substr(0, 100),
       "Error: la imagen corta.png esta danada o incompleta\n"},
      {"casi.png", card.substr(0, card.size() - 1),
       "Error: la imagen casi.png esta danada o incompleta\n"},
      {"ihdr.png", flipped(card, 30),
       "Error: la imagen ihdr.png esta danada o incompleta\n"},
      {"paleta.png", flipped(palette, plte + 4),
       "Error: la imagen paleta.png esta danada o incompleta\n"},
      {"idat.png", flipped(card, idat + idatlength / 2),
       "Error: la imagen idat.png esta danada o incompleta\n"},
      {"adler.png", recrc(flipped(card, idat + idatlength - 1), idat),
       "Error: la imagen adler.png esta danada o incompleta\n"},
      {"vacia.pgm", "P5\n0 4\n255\n",
       "Error: la imagen vacia.pgm no tiene pixeles\n"},
      {"enorme.png",
       ihdr(16384, 16384, 8, 0).insert(0, "\x89PNG\r\n\x1a\n") +
           chunk("IEND", ""),
       "Error: la imagen enorme.png esta danada o incompleta\n"},
      {"enorme.ppm", "P6\n16384 16384\n255\n",
       "Error: la imagen enorme.ppm esta danada o incompleta\n"},
      {"enorme.gif",
       std::string("GIF89a\x00\x40\x00\x40\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                   "\x2c\x00\x00\x00\x00\x00\x40\x00\x40\x00\x02\x02\x44\x01"
                   "\x00\x3b",
                   35),
       "Error: la imagen enorme.gif esta danada o incompleta\n"},
      {"ancha.pgm", "P5\n65536 1\n255\n",
       "Error: la imagen ancha.pgm pasa del maximo de 65535x65535 pixeles\n"},
      {"grande.pgm", "P5\n16385 1\n255\n" + std::string(16385, 'a'),
       "Error: la imagen grande.pgm pasa del maximo de 16384x16384 pixeles; "
       "reducela con --tamano\n"},
      {"maxval.pgm", "P5\n1 1\n70000\n\x01\x01",
       "Error: la imagen maxval.pgm esta danada o incompleta\n"},
      {"fuera.pgm", "P5\n1 1\n15\n\x10",
       "Error: la imagen fuera.pgm esta danada o incompleta\n"},
      {"cero.pgm", "P5\n1 1\n0\n" + std::string(1, '\0'),
       "Error: la imagen cero.pgm esta danada o incompleta\n"},
      {"llano.pgm", "P2\n2 2\n255\n1 2 3\n",
       "Error: la imagen llano.pgm esta danada o incompleta\n"},
      {"enorme.bmp", bmp(16384, 16384, ""),
       "Error: la imagen enorme.bmp esta danada o incompleta\n"},
      {"rle.bmp", bmp(2, 2, std::string(8, '\0'), 8, 1),
       "Error: pixraw no lee la imagen rle.bmp: es un BMP comprimido\n"},
      {"bits.bmp", bmp(1, 1, std::string(4, '\0'), 7),
       "Error: la imagen bits.bmp esta danada o incompleta\n"},
      // An 8-bit palette of 257 colours, one more than its indices reach,
      // with the pixels after all of them.
      {"paleta.bmp",
       bmp(1, 1, std::string(257 * 4 + 4, '\0'), 8)
           .replace(10, 4, le32(54 + 257 * 4))
           .replace(46, 4, le32(257)),
       "Error: la imagen paleta.bmp esta danada o incompleta\n"},
      {"pam.pam", "P7\nWIDTH 1\n",
       "Error: pixraw no lee la imagen pam.pam: es una imagen PAM (P7)\n"},
      {"/dev/zero", "",
       "Error: el fichero /dev/zero no es una imagen PNG, JPEG, GIF, WebP, BMP "
       "o "
       "PNM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) writefile(path(c.name), c.bytes);
    writefile(path("previa.raw"), "anterior");
    Outcome o = run({c.name, "-o", "previa"});
    EXPECT_EQ(o.out, c.message);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(file("previa.raw"), "anterior");
  }
  for (const std::string& name : listdir(dir)) {
    EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
  }
}

// Each format cut short at several points is refused, never written.
TEST_F(Pixraw, TruncatedFilesOfEveryFormatAreRefused) {
  SKIP_WITHOUT_IMAGEMAGICK();
  const char* const made[] = {"-interlace PNG a.png",
                              "-quality 90 b.jpg",
                              "-interlace JPEG c.jpg",
                              "d.gif",
                              "-interlace GIF e.gif",
                              "-quality 80 f.webp",
                              "-define webp:lossless=true g.webp",
                              "-depth 16 h.ppm",
                              "-compress none i.pgm",
                              "-monochrome j.pbm",
                              "k.bmp",
                              "-type Palette -compress None l.bmp"};
  for (const char* m : made) {
    const std::string imoptions = m, name = imoutput(imoptions);
    SCOPED_TRACE(name);
    ASSERT_TRUE(shell("IM muestracolor.png " + imoptions));
    const std::string whole = file(name);
    for (size_t keep : {whole.size() / 10, whole.size() / 2,
                        whole.size() * 9 / 10, whole.size() - 1}) {
      // A plain file cut inside its last number still holds a number, as
      // netpbm reads it too: there the cut is one a sample earlier.
      if (name[0] == 'i' && keep == whole.size() - 1) {
        keep = whole.find_last_of(" \n", whole.size() - 6) - 1;
      }
      writefile(path("corta"), whole.substr(0, keep));
      writefile(path("previa.raw"), "anterior");
      Outcome o = run({"-c", "corta", "-o", "previa"});
      EXPECT_EQ(o.out, "Error: la imagen corta esta danada o incompleta\n")
          << keep << " of " << whole.size();
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(file("previa.raw"), "anterior");
    }
  }
}

// An animated GIF gives its first frame and says so; in the key format
// nothing but the keys.
TEST_F(Pixraw, AnAnimatedPictureGivesItsFirstFrameAndSaysSo) {
  SKIP_WITHOUT_IMAGEMAGICK();
  ASSERT_TRUE(
      shell("IM muestracolor.png -negate muestracolor.png "
            "-delay 10 animada.gif"));
  ASSERT_TRUE(shell("IM 'animada.gif[0]' -depth 8 rgb:im.raw"));
  ASSERT_TRUE(shell("IM muestracolor.png primera.gif"));
  Outcome o = run({"-c", "animada.gif"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Aviso: la imagen animada.gif tiene varios "
                       "fotogramas; se usa el primero\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(firstdiff(file("animada.raw"), file("im.raw")), "");
  EXPECT_EQ(run({"-c", "primera.gif"}).out.find("fotogramas"),
            std::string::npos);
}

// A GIF frame smaller than its screen, and not at its corner, is laid on
// black where the screen shows, as ImageMagick flattens it.
TEST_F(Pixraw, AGifFrameIsLaidOnItsScreenOverBlack) {
  SKIP_WITHOUT_IMAGEMAGICK();
  ASSERT_TRUE(shell("IM muestracolor.png -page " + std::to_string(W + 6) + "x" +
                    std::to_string(H + 4) + "+5+3 marco.gif"));
  ASSERT_TRUE(
      shell("IM marco.gif -background black -flatten -depth 8 rgb:im.raw"));
  Outcome o = run({"-c", "marco.gif"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file("marco.raw").size(), size_t(3 * (W + 6) * (H + 4)));
  EXPECT_EQ(firstdiff(file("marco.raw"), file("im.raw")), "");
}

// A picture read from a pipe: whole it is converted, cut short it is
// refused, with no size to check beforehand.
TEST_F(Pixraw, APictureFromAFifoIsReadOrRefusedLikeAFile) {
  ASSERT_EQ(mkfifo(path("tubo").c_str(), 0600), 0);
  const std::string card = file("muestra.png");
  writefile(path("entera"), card);
  writefile(path("corta"), card.substr(0, card.size() / 2));
  // Two rows of two grey pixels, stored bottom row first, each padded to
  // four bytes: through a pipe they cannot be read backwards.
  writefile(path("entera.bmp"), bmp(2, 2,
                                    std::string("\x0a\x0a\x0a\x14\x14\x14\0\0"
                                                "\x01\x01\x01\x02\x02\x02\0\0",
                                                16)));
  writefile(path("corta.bmp"), file("entera.bmp").substr(0, 60));
  for (const char* from : {"entera", "corta", "entera.bmp", "corta.bmp"}) {
    SCOPED_TRACE(from);
    writefile(path("previa.raw"), "anterior");
    Outcome o =
        launch({"/bin/sh",
                {"sh", "-c",
                 "timeout -k 5 60 cat " + std::string(from) +
                     " > tubo & exec timeout 60 " + pixraw + " tubo -o previa"},
                dir});
    if (std::string(from) == "entera") {
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(firstdiff(file("previa.raw"), gray), "");
    } else if (std::string(from) == "entera.bmp") {
      EXPECT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(file("previa.raw"), std::string("\x01\x02\x0a\x14", 4));
    } else {
      EXPECT_EQ(o.out, "Error: la imagen tubo esta danada o incompleta\n");
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(file("previa.raw"), "anterior");
    }
  }
}

// The raw file is never written over the picture, a PGM named .raw.
TEST_F(Pixraw, ThePictureIsNeverItsOwnRawFile) {
  const std::string pgm = "P5\n2 1\n255\nab";
  writefile(path("foto.raw"), pgm);
  Outcome o = run({"foto.raw"});
  EXPECT_EQ(o.out,
            "Error: el fichero raw foto.raw seria la propia imagen; "
            "elige otro nombre con -o\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(file("foto.raw"), pgm);
  ASSERT_EQ(symlink("foto.raw", path("enlace.pgm").c_str()), 0);
  EXPECT_EQ(run({"enlace.pgm", "-o", "foto"}).status, 1);
  EXPECT_EQ(file("foto.raw"), pgm);
  EXPECT_EQ(run({"foto.raw", "-o", "otra"}).status, 0);
  EXPECT_EQ(file("otra.raw"), "ab");
}

// The base name becomes a VHDL identifier, and pixraw says so; the
// command it suggests then works as it is.
TEST_F(Pixraw, NamesBecomeVhdlIdentifiers) {
  const std::string pgm = "P5\n2 1\n255\nab";
  struct Case {
    const char* picture;
    const char* given;  // the name without folder and extension
    const char* base;
  } cases[] = {
      {"my-logo.png", "my-logo", "my_logo"},
      {"logo_.png", "logo_", "logo"},
      {"2024 foto.png", "2024 foto", "n2024_foto"},
      {"foto 1.png", "foto 1", "foto_1"},
      {"a.b.c.png", "a.b.c", "a_b_c"},
      {"__x__y.png", "__x__y", "x_y"},
      {".oculta.png", ".oculta", "oculta"},
      {".png", ".png", "png"},
      {"\xe6\x97\xa5\xe6\x9c\xac.png", "\xe6\x97\xa5\xe6\x9c\xac", "imagen"},
      {"caf\xc3\xa9.png", "caf\xc3\xa9", "cafe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const std::string base = c.base;
    writefile(path(c.picture), pgm);
    Outcome o = run({"--formato=clave", c.picture});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "columnas=2\nfilas=1\nraw=" + base +
                         ".raw\nnombre=" + base + "\norden=pixmono 8 2 1 " +
                         base + "\norden_mem=pixmem mem 8 2 1 " + base + "\n");
    EXPECT_EQ(file(base + ".raw"), "ab");
    o = run({c.picture});
    EXPECT_NE(
        o.out.find("Aviso: " + std::string(c.given) +
                   " no vale como nombre en VHDL; el nombre es " + base + "\n"),
        std::string::npos)
        << o.out;
  }
  writefile(path("logo.pgm"), pgm);
  Outcome o = run({"logo.pgm"});
  EXPECT_EQ(o.out.find("Aviso: logo"), std::string::npos) << o.out;
  o = run({"-o", "sub/x", "logo.pgm"});
  EXPECT_EQ(o.out,
            "Error: el nombre sub/x lleva carpeta: ejecuta pixraw y "
            "las herramientas de ROM dentro de esa carpeta\n");
  EXPECT_EQ(o.status, 1);
  o = run({"--formato=clave", "-o", "muestra.raw", "logo.pgm"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("raw=muestra.raw\n"), std::string::npos) << o.out;
  EXPECT_EQ(file("muestra.raw"), "ab");
  // Folders end at '/' alone on Linux: a backslash is a character of the
  // name, which the identifier drops.
  writefile(path("a\\b.pgm"), pgm);
  EXPECT_NE(run({"--formato=clave", "a\\b.pgm"}).out.find("nombre=a_b\n"),
            std::string::npos);
  // The suggested command, run as it is, makes its ROM.
  writefile(path("mi logo.png"), file("muestra.png"));
  o = run({"--formato=clave", "mi logo.png"});
  const size_t at = o.out.find("orden=") + 6;
  const std::string command = o.out.substr(at, o.out.find('\n', at) + 1 - at);
  EXPECT_EQ(command, "pixmono 8 64 48 mi_logo\n");
  EXPECT_EQ(
      launch({pixmono, {pixmono, "8", "64", "48", "mi_logo"}, dir}).status, 0);
  // So does pixmem's.
  EXPECT_NE(o.out.find("\norden_mem=pixmem mem 8 64 48 mi_logo\n"),
            std::string::npos);
  EXPECT_EQ(
      launch(
          {PIXROM_PIXMEM, {"pixmem", "mem", "8", "64", "48", "mi_logo"}, dir})
          .status,
      0);
}

// Floyd-Steinberg by hand on a 3 x 2 picture of 100s: the first pixel
// goes black and leaves 100, 7/16 of it to its right (143.75: white, -111.25
// left), and so on; worked out on paper, not by the code.
TEST_F(Pixraw, DitheringDiffusesTheErrorAsFloydAndSteinberg) {
  writefile(path("cien.pgm"), "P5\n3 2\n255\n" + std::string(6, char(100)));
  ASSERT_EQ(run({"-d", "cien.pgm"}).status, 0);
  EXPECT_EQ(file("cien.raw"), std::string("\x00\xff\x00\x00\xff\x00", 6));
  // A 4 x 3 picture on which moving any weight by a sixteenth, or the
  // threshold by one, changes the outcome; worked out by a separate
  // implementation of the textbook algorithm in double precision.
  const unsigned char mixed[] = {138, 87, 175, 152, 205, 172,
                                 99,  74, 176, 95,  78,  166};
  writefile(path("mezcla.pgm"),
            "P5\n4 3\n255\n" + std::string(std::begin(mixed), std::end(mixed)));
  ASSERT_EQ(run({"-d", "mezcla.pgm"}).status, 0);
  EXPECT_EQ(
      file("mezcla.raw"),
      std::string("\xff\x00\xff\x00\xff\xff\x00\xff\x00\x00\x00\xff", 12));
  // The same with the threshold at 150: 143.75 stays black, and so on.
  ASSERT_EQ(run({"-d", "--umbral", "150", "cien.pgm", "-o", "u"}).status, 0);
  EXPECT_EQ(file("u.raw"), std::string("\x00\x00\xff\xff\x00\x00", 6));
  ASSERT_EQ(run({"-d", "--invertir", "cien.pgm", "-o", "i"}).status, 0);
  EXPECT_EQ(file("i.raw"), std::string("\xff\x00\xff\xff\x00\xff", 6));
}

// One bit without dithering is a threshold; a picture that would come out
// a single colour is pointed out, as a red and blue logo (greys 77 and 29)
// at the default threshold is.
TEST_F(Pixraw, OneBitPicturesThatComeOutOneColorAreReported) {
  const std::string logo =
      "P6\n2 1\n255\n" + std::string("\xff\x00\x00\x00\x00\xff", 6);
  writefile(path("logo.ppm"), logo);
  const std::string warning =
      "Aviso: con 1 bit por pixel la imagen sale toda negra; prueba "
      "--difuminado o --umbral N\n";
  Outcome o = run({"logo.ppm"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find(warning), std::string::npos) << o.out;
  EXPECT_EQ(file("logo.raw"), std::string("\x4d\x1d", 2));
  o = run({"--umbral", "50", "logo.ppm"});
  EXPECT_EQ(o.out.find("Aviso"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  pixmono 1 2 1 logo\n"), std::string::npos);
  EXPECT_EQ(file("logo.raw"), std::string("\xff\x00", 2));
  // The threshold itself is white.
  ASSERT_EQ(run({"--umbral", "77", "logo.ppm"}).status, 0);
  EXPECT_EQ(file("logo.raw"), std::string("\xff\x00", 2));
  o = run({"--umbral", "50", "--invertir", "logo.ppm"});
  EXPECT_EQ(file("logo.raw"), std::string("\x00\xff", 2));
  o = run({"--invertir", "logo.ppm"});
  EXPECT_NE(o.out.find("sale toda blanca"), std::string::npos) << o.out;
  // pixmono lights a sample of 128 or more: a grey picture of 128 alone
  // comes out all white, one of 127 and 128 comes out of both.
  writefile(path("medio.pgm"), "P5\n2 1\n255\n\x80\x80");
  o = run({"medio.pgm"});
  EXPECT_NE(o.out.find("sale toda blanca"), std::string::npos) << o.out;
  writefile(path("medio.pgm"), "P5\n2 1\n255\n\x7f\x80");
  o = run({"medio.pgm"});
  EXPECT_EQ(o.out.find("Aviso"), std::string::npos) << o.out;
  for (const char* bad : {"0", "256", "x", "12x", "-5", ""}) {
    o = run({"--umbral", bad, "logo.ppm"});
    EXPECT_EQ(o.out, "Error: umbral no valido: " + std::string(bad) +
                         " (se espera un numero de 1 a 255)\n");
    EXPECT_EQ(o.status, 1);
  }
}

TEST_F(Pixraw, SizesAtTheCapAndDitheringAfterResizing) {
  ASSERT_EQ(run({"-t", "16384x1", "muestra.png", "-o", "ancha"}).status, 0);
  EXPECT_EQ(file("ancha.raw").size(), 16384u);
  // A picture past the cap streams through a resize that brings it in.
  writefile(path("grande.pgm"),
            "P5\n16385 2\n255\n" + std::string(2 * 16385, char(77)));
  Outcome o = run({"--formato=clave", "-t", "3x1", "grande.pgm"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(file("grande.raw"), std::string(3, char(77)));
  ASSERT_EQ(run({"-t", "20x15", "-d", "muestra.png", "-o", "dr"}).status, 0);
  const std::string small = file("dr.raw");
  ASSERT_EQ(small.size(), 300u);
  for (char v : small) ASSERT_TRUE(v == 0 || uint8_t(v) == 255);
}

// A grey PNG of `rows` copies of one scan line, deflated a row at a time,
// so that the test never holds the whole picture.
std::string repeatedrows(uint32_t rows, const std::string& row) {
  z_stream z{};
  deflateInit(&z, 1);
  std::string data;
  char out[65536];
  for (uint32_t y = 0; y <= rows; ++y) {
    const bool last = y == rows;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      data.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return "\x89PNG\r\n\x1a\n" + ihdr(uint32_t(row.size() - 1), rows, 8, 0) +
         chunk("IDAT", data) + chunk("IEND", "");
}

// The largest raw file, from a 16384 x 16384 PNG, in a few megabytes.
TEST_F(Pixraw, TheLargestPictureTakesLittleMemory) {
  const uint32_t side = 16384;
  std::string row(side + 1, '\0');
  for (uint32_t x = 0; x < side; ++x) row[x + 1] = char(x * 7);
  writefile(path("enorme.png"), repeatedrows(side, row));
  Launch l{pixraw, {pixraw, "--formato=clave", "enorme.png"}, dir};
  l.fsizelimit = rlim_t{300} << 20;
  const long peak = launchpeak(l);
  ASSERT_GE(peak, 0) << "the run failed";
  struct stat st {};
  ASSERT_EQ(stat(path("enorme.raw").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, int64_t(side) * side);
  const std::string start = readfile(path("enorme.raw")).substr(0, 3 * side);
  EXPECT_EQ(start.substr(side, side), row.substr(1));
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the peak is not measured under the sanitizers, whose "
                  "shadow memory counts too ("
               << peak << " KiB)";
#else
  EXPECT_LT(peak, 16 * 1024) << "KiB";
#endif
}

TEST_F(Pixraw, CommandLineFollowsTheUsualConventions) {
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Uso: pixraw [opciones] IMAGEN\n", 0), 0u);
  Outcome v = run({"--version"});
  EXPECT_EQ(v.out, "pixraw (pixrom) " PIXROM_VERSION "\n");
  EXPECT_EQ(v.status, 0);
  Outcome bad = run({"--nada", "muestra.png"});
  EXPECT_EQ(bad.out, "Error: opcion no valida: --nada\n" + help.out);
  EXPECT_EQ(bad.status, 1);
  Outcome none = run({});
  EXPECT_EQ(none.out, "Error: falta el nombre de la imagen\n" + help.out);
  EXPECT_EQ(none.status, 1);
  for (const char* size : {"0x3", "3", "3x", "x3", "-3x3", "3x3x", "16385x1"}) {
    Outcome o = run({"-t", size, "muestra.png"});
    EXPECT_EQ(o.status, 1) << size;
  }
}

}  // namespace
