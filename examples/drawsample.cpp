// Draws the project's sample image, a small test card, as two raw files:
// muestra.raw (one grey sample a pixel) and muestracolor.raw (red, green and
// blue a pixel), and where libpng is at hand as pictures too:
// muestra.png, muestracolor.png and muestraalfa.png (RGBA, the card fading
// out to the right). Usage: drawsample [folder] [columns rows]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(PIXROM_PNG_WRITE)
#include <png.h>
#endif

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// Colour bars across the top half, a grey ramp below them, a ring in the
// middle and a one-pixel frame, so that rows, columns, planes and both ends of
// the sample range all show up in the ROMs.
Rgb pixel(int x, int y, int w, int h) {
  static const Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                              {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                              {0, 0, 255},     {0, 0, 0}};
  if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return {255, 255, 255};
  int dx = 2 * x - w, dy = 2 * y - h;
  int d2 = dx * dx + dy * dy, r = h * 3 / 5;
  if (d2 <= r * r && d2 >= (r - 4) * (r - 4)) return {255, 128, 0};
  if (y < h / 2) return bars[x * 8 / w];
  unsigned char v = static_cast<unsigned char>(x * 255 / (w - 1));
  return {v, v, v};
}

// Rec. 601 luma with its weights in 256ths (77, 150, 29), rounded to the
// nearest level: the grey that pixraw and netpbm's ppmtopgm make of the
// colour card, so that muestra.raw is what either makes of muestracolor.
unsigned char gray(Rgb p) {
  return static_cast<unsigned char>((77 * p.r + 150 * p.g + 29 * p.b + 128) >>
                                    8);
}

bool draw(const std::string& folder, int w, int h) {
  FILE* grayraw = std::fopen((folder + "/muestra.raw").c_str(), "wb");
  FILE* rgb = std::fopen((folder + "/muestracolor.raw").c_str(), "wb");
  if (grayraw == nullptr || rgb == nullptr) return false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb p = pixel(x, y, w, h);
      std::fputc(gray(p), grayraw);
      std::fputc(p.r, rgb);
      std::fputc(p.g, rgb);
      std::fputc(p.b, rgb);
    }
  }
  bool ok = !std::ferror(grayraw) && !std::ferror(rgb);
  ok = std::fclose(grayraw) == 0 && ok;
  return std::fclose(rgb) == 0 && ok;
}

#if defined(PIXROM_PNG_WRITE)
bool writepng(const std::string& name, int w, int h, png_uint_32 format,
              const std::vector<unsigned char>& samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  const int ok = png_image_write_to_file(&image, name.c_str(), 0,
                                         samples.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}
#endif

// The same card as PNG files, for pixraw.
bool drawpng(const std::string& folder, int w, int h) {
#if defined(PIXROM_PNG_WRITE)
  std::vector<unsigned char> grays, rgb, rgba;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgb p = pixel(x, y, w, h);
      grays.push_back(gray(p));
      for (unsigned char v : {p.r, p.g, p.b}) {
        rgb.push_back(v);
        rgba.push_back(v);
      }
      rgba.push_back(static_cast<unsigned char>(255 - x * 255 / (w - 1)));
    }
  }
  return writepng(folder + "/muestra.png", w, h, PNG_FORMAT_GRAY, grays) &&
         writepng(folder + "/muestracolor.png", w, h, PNG_FORMAT_RGB, rgb) &&
         writepng(folder + "/muestraalfa.png", w, h, PNG_FORMAT_RGBA, rgba);
#else
  (void)folder;
  (void)w;
  (void)h;
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  int w = argc > 3 ? std::atoi(argv[2]) : 64;
  int h = argc > 3 ? std::atoi(argv[3]) : 48;
  if (w < 2 || h < 2 || !draw(folder, w, h) || !drawpng(folder, w, h)) {
    std::printf("Error al dibujar la imagen de muestra en %s\n",
                folder.c_str());
    return 1;
  }
  std::printf("muestra.raw y muestracolor.raw: %d columnas, %d filas\n", w, h);
  return 0;
}
