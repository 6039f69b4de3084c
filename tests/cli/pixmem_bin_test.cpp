// pixmem bin: the flash image's header and packed lines, byte for byte
// against images worked out by hand from the documented layout, and its
// refusals, which leave an earlier image as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "pixmemcase.h"

namespace {

const std::string pixmem = PIXROM_PIXMEM;

class PixmemBin : public PixmemCase {};

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += char(b);
  return s;
}

// The header as the layout gives it: "PXRF", version 1, bits a pixel,
// columns, rows and bytes a line big-endian, 4 zero bytes, the 16 colours
// of the palette as 0x0RGB, 16 zero bytes.
std::string header(int bits, int columns, int rows, int stride,
                   const std::vector<int>& palette) {
  std::string h =
      bytes({'P', 'X', 'R', 'F', 1, bits, columns >> 8, columns & 255,
             rows >> 8, rows & 255, stride >> 8, stride & 255, 0, 0, 0, 0});
  for (int k = 0; k < 16; ++k) {
    const int c = k < int(palette.size()) ? palette[k] : 0;
    h += char(c >> 8);
    h += char(c & 255);
  }
  return h + std::string(16, '\0');
}

TEST_F(PixmemBin, EachModePacksItsPixelsAsTheLayoutSays) {
  struct Case {
    const char* mode;
    int columns, rows;
    std::string raw, palette, image;
  } cases[] = {
      // Mono: the top bit of each sample, column 0 in bit 7; 9 columns
      // take 2 bytes a line, the last 7 bits 0; black and white.
      {"1", 9, 2,
       bytes({0x00, 0x80, 0xFF, 0x10, 0x90, 0x7F, 0x80, 0x80, 0x00,  //
              0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC0}),
       "",
       header(1, 9, 2, 2, {0x000, 0xFFF}) + bytes({0x6B, 0x00, 0x80, 0x80})},
      // 4 colours: 2 bits an index, column 0 in bits 7 and 6.
      {"paleta4", 5, 1, bytes({0, 1, 2, 3, 3}),
       bytes({0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0x12, 0x34, 0x56}),
       header(2, 5, 1, 2, {0x000, 0xF00, 0x0F0, 0x135}) + bytes({0x1B, 0xC0})},
      // 16 colours: an index a nibble, column 0 in the high one.
      {"paleta16", 3, 2, bytes({15, 1, 9, 0, 14, 7}),
       [] {
         std::string p;
         for (int k = 0; k < 16; ++k) p += bytes({k * 16, 255 - k * 16, 0x8F});
         return p;
       }(),
       header(4, 3, 2, 2,
              {0x0F8, 0x1E8, 0x2D8, 0x3C8, 0x4B8, 0x5A8, 0x698, 0x788, 0x878,
               0x968, 0xA58, 0xB48, 0xC38, 0xD28, 0xE18, 0xF08}) +
           bytes({0xF1, 0x90, 0x0E, 0x70})},
      // 4096 colours: three nibbles a pixel, red first, so 3 pixels take
      // 4.5 bytes, 5 a line; no palette.
      {"rgb444", 3, 1,
       bytes({0x1F, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88, 0x97}), "",
       header(12, 3, 1, 5, {}) + bytes({0x12, 0x34, 0x56, 0x78, 0x90})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    writefile(path("img.raw"), c.raw);
    if (!c.palette.empty()) writefile(path("img_paleta.raw"), c.palette);
    Outcome o = run({"bin", c.mode, std::to_string(c.columns),
                     std::to_string(c.rows), "img"});
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(readfile(path("img.bin")), c.image);
    EXPECT_EQ(o.out, "Escrito img.bin: imagen de " + std::to_string(c.columns) +
                         " x " + std::to_string(c.rows) + " a " +
                         std::to_string(int(c.image[5])) +
                         " bits por pixel para la flash, " +
                         std::to_string(c.image.size()) +
                         " bytes; grabarla: iceprog -o 1M img.bin\n");
  }
}

// The largest pictures the design shows, and a byte past each.
TEST_F(PixmemBin, TheSizesStopWhereTheScreenDoes) {
  writefile(path("img.raw"), std::string(640 * 480, '\x80'));
  ASSERT_EQ(run({"bin", "1", "640", "480", "img"}).status, 0);
  const std::string image = readfile(path("img.bin"));
  ASSERT_EQ(image.size(), 64u + 80 * 480);
  EXPECT_EQ(image.substr(64), std::string(80 * 480, '\xFF'));
  writefile(path("img.raw"), std::string(320 * 240 * 3, '\x80'));
  ASSERT_EQ(run({"bin", "rgb444", "320", "240", "img"}).status, 0);
  EXPECT_EQ(readfile(path("img.bin")).size(), 64u + 480 * 240);
  EXPECT_EQ(run({"bin", "rgb444", "321", "1", "img"}).out,
            "Error: la imagen de 321 x 1 no cabe en el modo rgb444 de bin, "
            "que muestra hasta 320 x 240\n");
  EXPECT_EQ(run({"bin", "paleta16", "1", "481", "img"}).out,
            "Error: la imagen de 1 x 481 no cabe en el modo paleta16 de bin, "
            "que muestra hasta 640 x 480\n");
}

// Every refusal says why and leaves the earlier image untouched.
TEST_F(PixmemBin, ARefusedRunKeepsTheEarlierImage) {
  writefile(path("img.bin"), "antes");
  writefile(path("img.raw"), bytes({0, 1, 4, 2}));
  writefile(path("img_paleta.raw"), std::string(12, '\x40'));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"bin", "paleta4", "4", "1", "img"},
       "Error: el fichero img.raw tiene el indice 4 en la columna 2, fila 0, "
       "y la paleta solo tiene 4 colores\n"},
      {{"bin", "paleta4", "3", "1", "img"},
       "Error: el fichero img.raw tiene 4 bytes y la imagen de 3 x 1 en modo "
       "paleta4 necesita 3\n"},
      {{"bin", "paleta16", "4", "1", "img"},
       "Error: el fichero img_paleta.raw tiene 12 bytes y la imagen de 16 x 1 "
       "en modo paleta16 necesita 48\n"},
      {{"bin", "rgb444", "2", "1", "img"},
       "Error: el fichero img.raw tiene 4 bytes y la imagen de 2 x 1 en modo "
       "rgb444 necesita 6\n"},
      {{"bin", "1", "4", "1", "otra"},
       "Error al abrir el fichero otra.raw\n"
       "En la llamada a la funci\xf3n no pongas la extension .raw\n"},
      {{"bin", "1", "0", "1", "img"},
       "Error: numero de columnas no valido: 0 (se espera de 1 a 65535)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(readfile(path("img.bin")), "antes");
  }
  Outcome o = run({"bin", "8", "4", "1", "img"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.rfind("Error: modo no valido para bin: 8 (1, paleta4, "
                        "paleta16 o rgb444)\nUso: ",
                        0),
            0u)
      << o.out;
}

}  // namespace
