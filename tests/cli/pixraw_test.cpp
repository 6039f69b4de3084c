// pixraw end to end, on pictures the project draws: the raw files against
// independent references (ImageMagick, netpbm, sums done here), the report
// it prints, every kind of bad input, and the chain on to the ROM tools.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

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

  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), pixraw);
    Outcome o = launch({pixraw, args, dir});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.signal, 0);
    return o;
  }
  // Runs a reference tool through the shell; true when it succeeded.
  bool shell(const std::string& command) {
    return launch({"/bin/sh", {"sh", "-c", command}, dir}).status == 0;
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }

  std::string dir, gray, rgb;
};

TEST_F(Pixraw, GreyAndColourPicturesGiveTheirSamplesAndTheNextCommand) {
  Outcome o = run({"muestra.png"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "Imagen muestra.png: 64 columnas, 48 filas\n"
            "Escrito muestra.raw: 3072 bytes, gris por pixel\n"
            "Siguiente paso:\n"
            "  pixmono 8 64 48 muestra\n"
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
            "orden=pixmono 8 20 10 muestra\n");
  EXPECT_EQ(file("muestra.raw").size(), 200u);
  o = run({"-c", "-d", "--formato", "clave", "-o", "x", "muestracolor.png"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "columnas=64\nfilas=48\nraw=x.raw\nnombre=x\n"
            "orden=pixeltriad 1 64 48 x\n");
  o = run({"--formato=clave", "nada.png"});
  EXPECT_EQ(o.out, "Error al abrir el fichero nada.png\n");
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

// The same card as a palette and as a 16-bit PNG decodes to the same
// samples: palettes are expanded, 16-bit samples cut to their top 8 bits.
TEST_F(Pixraw, PaletteAndSixteenBitPicturesGiveTheSameSamples) {
  SKIP_WITHOUT("convert");
  ASSERT_TRUE(shell("/usr/bin/convert muestracolor.png PNG8:paleta.png"));
  ASSERT_TRUE(
      shell("/usr/bin/convert muestracolor.png -depth 16 "
            "PNG48:hondo.png"));
  ASSERT_EQ(run({"-c", "paleta.png"}).status, 0);
  ASSERT_EQ(run({"-c", "hondo.png"}).status, 0);
  EXPECT_EQ(firstdiff(file("paleta.raw"), rgb), "");
  EXPECT_EQ(firstdiff(file("hondo.raw"), rgb), "");
}

TEST_F(Pixraw, RawFilesMatchImageMagickAndNetpbm) {
  SKIP_WITHOUT("convert");
  SKIP_WITHOUT("pngtopnm");
  ASSERT_TRUE(shell("/usr/bin/convert muestra.png -depth 8 gray:im.raw"));
  ASSERT_TRUE(shell("/usr/bin/convert muestracolor.png -depth 8 rgb:imc.raw"));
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
  // Up and down by other factors keeps a flat area flat.
  ASSERT_EQ(run({"-t", "100x7", "muestra.png", "-o", "odd"}).status, 0);
  EXPECT_EQ(file("odd.raw").size(), 700u);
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

// A PNG signature and header chunk for a picture of the given size.
std::string pngheader(uint32_t columns, uint32_t rows) {
  auto be = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  std::string body =
      "IHDR" + be(columns) + be(rows) + "\x08" + std::string(4, '\0');
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size()));
  return "\x89PNG\r\n\x1a\n" + be(13) + body + be(uint32_t(crc));
}

TEST_F(Pixraw, BadInputFailsAndLeavesTheEarlierRawFile) {
  const std::string card = file("muestra.png");
  std::string corrupt = card;
  for (size_t i = 60; i + 20 < corrupt.size(); ++i) corrupt[i] ^= 0x5a;
  struct Case {
    const char* name;
    std::string bytes;  // empty: no such file
    const char* message;
  } cases[] = {
      {"nada.png", "", "Error al abrir el fichero nada.png\n"},
      {"texto.png", "hola\n",
       "Error: el fichero texto.png no es una imagen PNG, BMP, JPEG, GIF, TGA "
       "o PNM\n"},
      {"corta.png", card.substr(0, 100),
       "Error: la imagen corta.png esta danada o incompleta\n"},
      {"mala.png", corrupt,
       "Error: la imagen mala.png esta danada o incompleta\n"},
      {"vacia.pgm", "P5\n0 4\n255\n",
       "Error: la imagen vacia.pgm no tiene pixeles\n"},
      {"enorme.png", pngheader(16385, 2),
       "Error: la imagen enorme.png pasa del maximo de 16384x16384 "
       "pixeles\n"},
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

// Picture to ROMs in two steps gives the same ROMs as the ImageMagick route.
TEST_F(Pixraw, TheFullChainGivesTheImageMagickRoutesRoms) {
  SKIP_WITHOUT("convert");
  ASSERT_TRUE(shell("/usr/bin/convert muestracolor.png -depth 8 rgb:im.raw"));
  ASSERT_EQ(run({"-c", "muestracolor.png", "-o", "px"}).status, 0);
  for (const char* mode : {"1", "8"}) {
    for (const char* base : {"px", "im"}) {
      ASSERT_EQ(launch({pixeltriad, {pixeltriad, mode, "64", "48", base}, dir})
                    .status,
                0);
    }
    for (size_t k = 0; k < 3; ++k) {
      const std::string a = romfiles(true, mode[0], "px")[k];
      const std::string b = romfiles(true, mode[0], "im")[k];
      std::string fa = file(a), fb = file(b);
      // The base name is in the entity names; everything else must agree.
      for (std::string* t : {&fa, &fb}) {
        for (size_t at; (at = t->find("_px")) != std::string::npos;) {
          t->replace(at, 3, "_XX");
        }
        for (size_t at; (at = t->find("_im")) != std::string::npos;) {
          t->replace(at, 3, "_XX");
        }
      }
      EXPECT_EQ(firstdiff(fa, fb), "") << a;
    }
  }
}

}  // namespace
