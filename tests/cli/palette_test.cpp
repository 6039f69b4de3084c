// pixraw --paleta end to end, on pictures drawn here as PPM: the index file
// and the palette's file against what the pictures are known to hold, the
// report, the set written whole or not at all, and the chain on to the ROM
// tools.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "forge.h"
#include "harness.h"
#include "oracle.h"

namespace {

const std::string pixraw = PIXROM_PIXRAW;

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const {
    return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b;
  }
  bool operator==(const Rgb& o) const {
    return r == o.r && g == o.g && b == o.b;
  }
};

std::string ppm(int columns, int rows, const std::vector<Rgb>& pixels) {
  std::string samples;
  for (const Rgb& p : pixels) samples += {char(p.r), char(p.g), char(p.b)};
  return pnm(6, columns, rows, samples);
}

uint8_t clip(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A photo-like picture: smooth gradients in every channel, a disc, grain.
std::vector<Rgb> photo(int columns, int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Rgb> out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const double u = double(x) / columns, v = double(y) / rows;
      const int grain = int(random() % 9) - 4;
      Rgb p{clip(255 * u + grain), clip(255 * v + grain),
            clip(128 + 100 * (u - v) + grain)};
      if ((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.04) {
        p = Rgb{clip(230 + grain), clip(200 * v), 20};
      }
      out.push_back(p);
    }
  }
  return out;
}

class Palette : public testing::Test {
 protected:
  void SetUp() override { dir = scratchdir(); }
  void TearDown() override { keepordelete(dir); }

  Outcome run(const std::vector<std::string>& args) {
    return runtool(pixraw, args, dir);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string file(const std::string& name) const {
    return readfile(path(name));
  }
  void picture(const std::string& name, int columns, int rows,
               const std::vector<Rgb>& pixels) {
    writefile(path(name), ppm(columns, rows, pixels));
  }
  // The colours the index file and the palette give, pixel by pixel;
  // fails the test when an index is past the palette or a size is wrong.
  std::vector<Rgb> shown(const std::string& base, size_t pixels, int n) {
    const std::string index = file(base + ".raw");
    const std::string pal = file(base + "_paleta.raw");
    EXPECT_EQ(index.size(), pixels);
    EXPECT_EQ(pal.size(), size_t(3 * n));
    std::vector<Rgb> out;
    for (size_t i = 0; i < index.size(); ++i) {
      const int k = uint8_t(index[i]);
      if (k >= n || size_t(3 * k + 2) >= pal.size()) {
        ADD_FAILURE() << "index " << k << " at pixel " << i;
        return {};
      }
      out.push_back(Rgb{uint8_t(pal[3 * size_t(k)]),
                        uint8_t(pal[3 * size_t(k) + 1]),
                        uint8_t(pal[3 * size_t(k) + 2])});
    }
    return out;
  }

  std::string dir;
};

// A picture of N colours or fewer comes back exactly, dithered or not,
// and the entries it does not need are black.
TEST_F(Palette, APictureOfFewColorsComesBackExactly) {
  struct Case {
    int colors, n;
  } cases[] = {{1, 2},   {2, 2},     {5, 5},    {5, 8},
               {16, 16}, {200, 256}, {256, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colors) + " of " + std::to_string(c.n));
    std::vector<Rgb> set;
    for (int i = 0; i < c.colors; ++i) {
      set.push_back(Rgb{(i * 97 + 13) % 256, (i * 41) % 256, 255 - i});
    }
    std::vector<Rgb> pixels;
    std::mt19937 random(unsigned(c.colors));
    for (int i = 0; i < 32 * 20; ++i) {
      pixels.push_back(set[size_t(i < c.colors ? i : random() % c.colors)]);
    }
    picture("pocos.ppm", 32, 20, pixels);
    for (const char* dither : {"", "--difuminado"}) {
      std::vector<std::string> args{"--paleta", std::to_string(c.n), "-o", "p",
                                    "pocos.ppm"};
      if (*dither) args.push_back(dither);
      ASSERT_EQ(run(args).status, 0);
      EXPECT_TRUE(shown("p", pixels.size(), c.n) == pixels) << dither;
      const std::string pal = file("p_paleta.raw");
      EXPECT_EQ(pal.substr(3 * size_t(c.colors)),
                std::string(3 * size_t(c.n - c.colors), '\0'));
    }
  }
}

// Two tones, each spread by grain into many colours, split into two
// indices along the line between them.
TEST_F(Palette, TwoColorsSplitATwoTonePicture) {
  std::mt19937 random(3);
  std::vector<Rgb> pixels;
  const int columns = 40, rows = 30;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const int g = int(random() % 21) - 10;
      pixels.push_back(x < 3 * columns / 4 ? Rgb{200 + g, 40 - g, 40 + g}
                                           : Rgb{30 + g, 60 + g, 200 - g});
    }
  }
  picture("dos.ppm", columns, rows, pixels);
  ASSERT_EQ(run({"--paleta", "2", "dos.ppm"}).status, 0);
  const std::string index = file("dos.raw");
  ASSERT_EQ(index.size(), pixels.size());
  // The blue tone is darker: index 0, as the palette runs dark to light.
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      ASSERT_EQ(int(index[size_t(y * columns + x)]), x < 3 * columns / 4)
          << x << "," << y;
    }
  }
  // Each entry is the tone itself as a 4-bit screen shows the nearest.
  EXPECT_EQ(file("dos_paleta.raw"), std::string("\x22\x44\xcc\xcc\x22\x22", 6));
}

// Every index is below N, the index file has a byte a pixel and the
// palette N triples; a palette chosen from many colours holds colours a
// 4-bit screen shows as they are, dark to light, and each pixel takes the
// nearest of them.
TEST_F(Palette, IndicesStayBelowNAndEachPixelTakesTheNearestColor) {
  const int columns = 61, rows = 37;
  const std::vector<Rgb> pixels = photo(columns, rows, 1);
  picture("foto.ppm", columns, rows, pixels);
  for (int n : {2, 3, 4, 7, 16, 100, 255, 256}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(run({"--paleta", std::to_string(n), "foto.ppm"}).status, 0);
    const std::vector<Rgb> got = shown("foto", pixels.size(), n);
    ASSERT_EQ(got.size(), pixels.size());
    const std::string pal = file("foto_paleta.raw");
    std::vector<Rgb> entries;
    for (size_t k = 0; k < pal.size(); k += 3) {
      entries.push_back(
          Rgb{uint8_t(pal[k]), uint8_t(pal[k + 1]), uint8_t(pal[k + 2])});
    }
    int lastluma = -1;
    std::set<Rgb> distinct;
    for (const Rgb& e : entries) {
      EXPECT_TRUE(e.r % 17 == 0 && e.g % 17 == 0 && e.b % 17 == 0);
      distinct.insert(e);
      const int luma = 77 * e.r + 150 * e.g + 29 * e.b;
      EXPECT_GE(luma, lastluma);
      lastluma = luma;
    }
    // The picture has far more than 256 levels' worth: no entry is wasted.
    EXPECT_EQ(distinct.size(), entries.size());
    auto d2 = [](const Rgb& a, const Rgb& b) {
      return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
             (a.b - b.b) * (a.b - b.b);
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
      int least = d2(pixels[i], entries[0]);
      for (const Rgb& e : entries) least = std::min(least, d2(pixels[i], e));
      ASSERT_EQ(d2(pixels[i], got[i]), least) << "pixel " << i;
    }
  }
}

// The same picture gives the same files, whatever they are called and
// however often it runs.
TEST_F(Palette, TheSamePictureGivesTheSameFiles) {
  const std::vector<Rgb> pixels = photo(50, 40, 2);
  picture("a.ppm", 50, 40, pixels);
  picture("b.ppm", 50, 40, pixels);
  for (const char* dither : {"-o", "--difuminado"}) {
    SCOPED_TRACE(dither);
    std::vector<std::string> first{"--paleta", "16", "a.ppm"};
    std::vector<std::string> second{"--paleta", "16", "b.ppm"};
    if (std::string(dither) != "-o") {
      first.push_back(dither);
      second.push_back(dither);
    }
    ASSERT_EQ(run(first).status, 0);
    const std::string index = file("a.raw"), pal = file("a_paleta.raw");
    ASSERT_EQ(run(second).status, 0);
    ASSERT_EQ(run(first).status, 0);
    EXPECT_EQ(file("a.raw"), index);
    EXPECT_EQ(file("b.raw"), index);
    EXPECT_EQ(file("a_paleta.raw"), pal);
    EXPECT_EQ(file("b_paleta.raw"), pal);
  }
}

// Dithering spreads each error over the neighbours: on a smooth ramp of
// two entries' worth it keeps the mean of each region, which the nearest
// colour alone does not.
TEST_F(Palette, DitheringKeepsTheMeanColor) {
  const int columns = 64, rows = 32;
  std::vector<Rgb> pixels;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const int v = x * 255 / (columns - 1);
      pixels.push_back(Rgb{v, v, v});
    }
  }
  // Grain, so that the picture has more colours than the palette's 4.
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i].b ^= 1;
  picture("rampa.ppm", columns, rows, pixels);
  ASSERT_EQ(run({"--paleta", "4", "--difuminado", "rampa.ppm"}).status, 0);
  const std::vector<Rgb> dithered = shown("rampa", pixels.size(), 4);
  ASSERT_EQ(dithered.size(), pixels.size());
  ASSERT_EQ(run({"--paleta", "4", "rampa.ppm", "-o", "liso"}).status, 0);
  const std::vector<Rgb> flat = shown("liso", pixels.size(), 4);
  ASSERT_EQ(flat.size(), pixels.size());
  // Over each band of 8 columns within the palette's range the dithered
  // mean is within 6 levels of the picture's; the flat mapping is off by
  // more somewhere.
  const std::string pal = file("rampa_paleta.raw");
  int darkest = 255, lightest = 0;
  for (char v : pal) {
    darkest = std::min(darkest, int(uint8_t(v)));
    lightest = std::max(lightest, int(uint8_t(v)));
  }
  double worstflat = 0;
  int bands = 0;
  for (int band = 0; band < columns / 8; ++band) {
    double want = 0, got = 0, plain = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = band * 8; x < band * 8 + 8; ++x) {
        want += pixels[size_t(y * columns + x)].r;
        got += dithered[size_t(y * columns + x)].r;
        plain += flat[size_t(y * columns + x)].r;
      }
    }
    if (want / (8 * rows) < darkest + 8 || want / (8 * rows) > lightest - 8) {
      continue;
    }
    ++bands;
    EXPECT_NEAR(got / (8 * rows), want / (8 * rows), 6.0) << "band " << band;
    worstflat = std::max(worstflat, std::abs(plain - want) / (8 * rows));
  }
  EXPECT_GE(bands, 4);
  EXPECT_GT(worstflat, 12.0);
}

// A flat colour within 6 levels of a level the screen shows stays that
// level under dithering, instead of speckling between the levels around
// it; the rows below it, the greys 85 and 119 around it and a strip of
// many colours, make the palette one of shown levels with both neighbours.
TEST_F(Palette, DitheringLeavesAFlatColorNearAShownLevelFlat) {
  const int columns = 40, rows = 30;
  std::vector<Rgb> pixels;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      Rgb p{x * 6, 255 - x * 6, (y - 20) * 25};
      if (x < 20) p = x < 10 ? Rgb{85, 85, 85} : Rgb{119, 119, 119};
      pixels.push_back(y < 20 ? Rgb{100, 100, 100} : p);
    }
  }
  picture("plano.ppm", columns, rows, pixels);
  ASSERT_EQ(run({"--paleta", "16", "--difuminado", "plano.ppm"}).status, 0);
  const std::vector<Rgb> got = shown("plano", pixels.size(), 16);
  ASSERT_EQ(got.size(), pixels.size());
  // 102 = 6 x 17 is the shown level nearest 100.
  for (size_t i = 0; i < size_t(20 * columns); ++i) {
    ASSERT_TRUE(got[i] == (Rgb{102, 102, 102})) << "pixel " << i;
  }
}

TEST_F(Palette, TheReportNamesBothFilesAndBothCommands) {
  std::vector<Rgb> pixels;
  for (int i = 0; i < 6 * 4; ++i) {
    pixels.push_back(i % 3 == 0 ? Rgb{255, 0, 0} : Rgb{0, 0, i % 3 * 100});
  }
  picture("tres colores.ppm", 6, 4, pixels);
  Outcome o = run({"--paleta", "4", "tres colores.ppm"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "Imagen tres colores.ppm: 6 columnas, 4 filas\n"
            "Aviso: tres colores no vale como nombre en VHDL; el nombre es "
            "tres_colores\n"
            "Escrito tres_colores.raw: 24 bytes, un indice de la paleta por "
            "pixel\n"
            "Escrito tres_colores_paleta.raw: 12 bytes, 4 colores de rojo, "
            "verde y azul\n"
            "Colores: 3, los de la imagen, tal cual\n"
            "Siguiente paso:\n"
            "  pixmono 8 6 4 tres_colores\n"
            "  pixeltriad 8 4 1 tres_colores_paleta\n"
            "Tamano de las ROMs:\n"
            "  indices: 24 palabras de 8 bits, de las que bastan 2: 48 bits\n"
            "  paleta:  4 palabras de 8 bits por cada plano de color\n");
  // Dark to light, by luma: 29 x 100, 29 x 200, 77 x 255; then black.
  EXPECT_EQ(file("tres_colores_paleta.raw"),
            std::string("\0\0\x64\0\0\xc8\xff\0\0\0\0\0", 12));
  o = run({"--formato=clave", "--paleta", "4", "-t", "3x2", "--difuminado",
           "-o", "k", "tres colores.ppm"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "columnas=3\nfilas=2\nraw=k.raw\nnombre=k\n"
            "orden=pixmono 8 3 2 k\npaleta=k_paleta.raw\ncolores=4\n");
  EXPECT_EQ(file("k.raw").size(), 6u);
  EXPECT_EQ(file("k_paleta.raw").size(), 12u);
  o = run({"--paleta", "200", "-o", "m", "tres colores.ppm"});
  EXPECT_NE(o.out.find("  indices: 24 palabras de 8 bits, de las que bastan "
                       "8: 192 bits\n"),
            std::string::npos);
}

// The printed commands make the ROMs from the two files.
TEST_F(Palette, TheRomToolsTakeBothFiles) {
  picture("foto.ppm", 24, 18, photo(24, 18, 4));
  ASSERT_EQ(run({"--paleta", "16", "foto.ppm"}).status, 0);
  const std::string index = file("foto.raw"), pal = file("foto_paleta.raw");
  Outcome o =
      launch({PIXROM_PIXMONO, {"pixmono", "8", "24", "18", "foto"}, dir});
  EXPECT_EQ(o.status, 0);
  o = launch(
      {PIXROM_PIXELTRIAD, {"pixeltriad", "8", "16", "1", "foto_paleta"}, dir});
  EXPECT_EQ(o.status, 0);
  const std::string mono = file("rom8b_foto.vhd");
  EXPECT_NE(mono.find("       \"" + expectedbits(uint8_t(index[0])) + "\",\n"),
            std::string::npos);
  const std::string red = file("romred8b_foto_paleta.vhd");
  EXPECT_NE(red.find("       \"" + expectedbits(uint8_t(pal[45])) + "\"\n"),
            std::string::npos);
}

// Wrong numbers of colours and options that do not go with a palette are
// refused before anything is written; a picture refused halfway leaves
// both earlier files, and so does a palette file that cannot be made.
TEST_F(Palette, BadInputChangesNoFile) {
  picture("foto.ppm", 20, 10, photo(20, 10, 5));
  const std::string oldindex = "indices de antes", oldpal = "paleta de antes";
  writefile(path("x.raw"), oldindex);
  writefile(path("x_paleta.raw"), oldpal);
  const std::string count = " (se espera un numero de 2 a 256)\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--paleta", "1"}, "Error: numero de colores no valido: 1" + count},
      {{"--paleta", "0"}, "Error: numero de colores no valido: 0" + count},
      {{"--paleta", "257"}, "Error: numero de colores no valido: 257" + count},
      {{"--paleta", "-16"}, "Error: numero de colores no valido: -16" + count},
      {{"--paleta", "+16"}, "Error: numero de colores no valido: +16" + count},
      {{"--paleta", "16x"}, "Error: numero de colores no valido: 16x" + count},
      {{"--paleta", "diez"},
       "Error: numero de colores no valido: diez" + count},
      {{"--paleta", ""}, "Error: numero de colores no valido: " + count},
      {{"--paleta", "99999999999999999999"},
       "Error: numero de colores no valido: 99999999999999999999" + count},
      {{"--paleta=4", "-c"},
       "Error: --paleta no se combina con -c (--color): con paleta, el "
       "fichero raw lleva un indice por pixel y el color va en la paleta\n"},
      {{"--color", "--paleta", "4"},
       "Error: --paleta no se combina con -c (--color): con paleta, el "
       "fichero raw lleva un indice por pixel y el color va en la paleta\n"},
      {{"--paleta", "4", "--umbral", "100"},
       "Error: --paleta no se combina con --umbral, que es para 1 bit por "
       "pixel\n"},
      {{"--invertir", "--paleta", "4"},
       "Error: --paleta no se combina con --invertir, que es para 1 bit por "
       "pixel\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "x", "foto.ppm"});
    SCOPED_TRACE(args[1]);
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(file("x.raw"), oldindex);
    EXPECT_EQ(file("x_paleta.raw"), oldpal);
  }
  // --paleta without its number is an option error, as any other.
  const Outcome bare = run({"-o", "x", "foto.ppm", "--paleta"});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.out.rfind("Error: opcion no valida: --paleta\n", 0), 0u);
  // A picture found damaged in its last row, after the first pass has
  // begun: a sample past its maxval.
  std::string damaged = "P6\n20 10\n200\n" + std::string(20 * 10 * 3, 'A');
  damaged.back() = char(201);
  writefile(path("mala.ppm"), damaged);
  Outcome o = run({"--paleta", "4", "-o", "x", "mala.ppm"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error: la imagen mala.ppm esta danada o incompleta\n");
  EXPECT_EQ(file("x.raw"), oldindex);
  EXPECT_EQ(file("x_paleta.raw"), oldpal);
  // Neither file is ever the picture itself.
  writefile(path("z_paleta.raw"), file("foto.ppm"));
  o = run({"--paleta", "4", "-o", "z", "z_paleta.raw"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "Error: el fichero raw z_paleta.raw seria la propia imagen; elige "
            "otro nombre con -o\n");
  EXPECT_EQ(file("z_paleta.raw"), file("foto.ppm"));
  EXPECT_EQ(access(path("z.raw").c_str(), F_OK), -1);
  // The palette's name is a folder: the index file stays as it was too.
  ASSERT_EQ(mkdir(path("y_paleta.raw").c_str(), 0755), 0);
  writefile(path("y.raw"), oldindex);
  o = run({"--paleta", "4", "-o", "y", "foto.ppm"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error al crear el fichero y_paleta.raw: es una carpeta\n");
  EXPECT_EQ(file("y.raw"), oldindex);
  for (const std::string& name : listdir(dir)) {
    EXPECT_NE(name.rfind(".pixrom-", 0), 0u) << name;
  }
}

// Past 64 MiB of samples the rows wait for the second pass in a temporary
// file, not in memory: a 2 x 2 picture of four colours made 4800 x 4700
// (68 MB of samples) runs in a fraction of that, and every pixel still
// comes back as the colour of its quarter.
TEST_F(Palette, ABigPictureTakesLittleMemory) {
  const std::vector<Rgb> four{
      {200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 250}};
  picture("cuatro.ppm", 2, 2, four);
  const int columns = 4800, rows = 4700;
  // Under a file size limit the temporary file cannot hold the rows: the
  // run says so and leaves the earlier files as they were.
  writefile(path("cuatro.raw"), "antes");
  writefile(path("cuatro_paleta.raw"), "antes");
  Launch limited{
      pixraw, {pixraw, "--paleta", "4", "-t", "4800x4700", "cuatro.ppm"}, dir};
  limited.fsizelimit = rlim_t{30} << 20;
  const Outcome refused = launch(limited);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            "Error: no se puede escribir el fichero temporal de la imagen "
            "cuatro.ppm: pasa del tamano de fichero que se permite\n");
  EXPECT_EQ(file("cuatro.raw"), "antes");
  EXPECT_EQ(file("cuatro_paleta.raw"), "antes");
  Launch l{
      pixraw, {pixraw, "--paleta", "4", "-t", "4800x4700", "cuatro.ppm"}, dir};
  l.fsizelimit = rlim_t{100} << 20;
  const long peak = launchpeak(l);
  ASSERT_GE(peak, 0) << "the run failed";
  const std::string index = file("cuatro.raw");
  const std::string pal = file("cuatro_paleta.raw");
  ASSERT_EQ(index.size(), size_t(columns) * rows);
  ASSERT_EQ(pal.size(), 12u);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const Rgb& want = four[size_t(2 * (y >= rows / 2) + (x >= columns / 2))];
      const size_t k = 3 * size_t(uint8_t(index[size_t(y) * columns + x]));
      ASSERT_TRUE(k + 2 < pal.size() &&
                  (Rgb{uint8_t(pal[k]), uint8_t(pal[k + 1]),
                       uint8_t(pal[k + 2])} == want))
          << x << "," << y;
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_GT(peak, 0);
#else
  EXPECT_LT(peak, 24 * 1024) << "KiB";
#endif
}

}  // namespace
