// What a 4/4/4 screen shows of real pictures: pixraw --paleta N (plain and
// dithered) and -c --difuminado=444 beside pngquant --posterize 4 (its own
// dithering) and ImageMagick's -colors with Floyd-Steinberg, every result
// shown as the screen shows it (each channel's top 4 bits). For each: the
// PSNR, the PSNR after a Gaussian blur of sigma 1 on both pictures (what a
// viewer sees at a normal distance), the mean CIEDE2000 and the specks (a
// pixel unlike all eight neighbours where the picture is flat). Pictures
// are cut to 320 x 240 and 640 x 480 by ImageMagick first. pngquant is a
// reference tool here only: nothing of it is linked.
//
//   screenquality PIXRAW OLDPIXRAW|- FOLDER PICTURE...
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "colordiff.h"

namespace {

using Samples = std::vector<unsigned char>;

std::string readall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool sh(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

Samples shown(const Samples& rgb) {
  Samples s(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) s[i] = (rgb[i] >> 4) * 17;
  return s;
}

double psnr(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<double> asdouble(const Samples& s) {
  return std::vector<double>(s.begin(), s.end());
}

// Gaussian of sigma 1, radius 3, separable, edges clamped.
std::vector<double> blurred(const Samples& s, int w, int h) {
  double k[7], total = 0;
  for (int i = -3; i <= 3; ++i) total += k[i + 3] = std::exp(-0.5 * i * i);
  for (double& v : k) v /= total;
  std::vector<double> a(s.size()), b(s.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int i = -3; i <= 3; ++i) {
          const int xx = std::clamp(x + i, 0, w - 1);
          v += k[i + 3] * s[size_t(3 * (y * w + xx) + c)];
        }
        a[size_t(3 * (y * w + x) + c)] = v;
      }
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int i = -3; i <= 3; ++i) {
          const int yy = std::clamp(y + i, 0, h - 1);
          v += k[i + 3] * a[size_t(3 * (yy * w + x) + c)];
        }
        b[size_t(3 * (y * w + x) + c)] = v;
      }
    }
  }
  return b;
}

// pixraw's own CIELAB, so that the bench measures with the palette's eye.
Lab lab(const unsigned char* p) {
  const double rgb[3] = {double(p[0]), double(p[1]), double(p[2])};
  return labof(rgb);
}

double meande(const Samples& a, const Samples& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    sum += de2000(lab(&a[i]), lab(&b[i]));
  }
  return sum / double(a.size() / 3);
}

// A pixel unlike all eight neighbours where the picture's 3 x 3 around it
// is flat: no channel more than 3 levels from the centre's.
int specks(const Samples& picture, const Samples& got, int w, int h) {
  int n = 0;
  for (int y = 1; y + 1 < h; ++y) {
    for (int x = 1; x + 1 < w; ++x) {
      const size_t c = size_t(3 * (y * w + x));
      bool flat = true, alone = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const size_t o = size_t(3 * ((y + dy) * w + x + dx));
          for (int k = 0; k < 3; ++k) {
            flat = flat && std::abs(picture[o + k] - picture[c + k]) <= 3;
          }
          alone = alone && !(got[o] == got[c] && got[o + 1] == got[c + 1] &&
                             got[o + 2] == got[c + 2]);
        }
      }
      n += flat && alone;
    }
  }
  return n;
}

struct Score {
  double psnr = 0, blur = 0, de = 0;
  int specks = 0;
  bool ok = false;
};

Score score(const Samples& picture, const Samples& got, int w, int h) {
  Score s;
  if (got.size() != picture.size()) return s;
  const Samples screen = shown(got);
  s.psnr = psnr(asdouble(picture), asdouble(screen));
  s.blur = psnr(blurred(picture, w, h), blurred(screen, w, h));
  s.de = meande(picture, screen);
  s.specks = specks(picture, screen, w, h);
  s.ok = true;
  return s;
}

// pixraw's index and palette files as RGB.
Samples indexed(const std::string& base) {
  const std::string index = readall(base + ".raw");
  const std::string pal = readall(base + "_paleta.raw");
  Samples rgb;
  for (char i : index) {
    const size_t at = 3 * size_t(uint8_t(i));
    if (at + 2 >= pal.size()) return {};
    for (int k = 0; k < 3; ++k) rgb.push_back(uint8_t(pal[at + size_t(k)]));
  }
  return rgb;
}

Samples rgbof(const std::string& file) {
  const std::string raw = readall(file);
  return Samples(raw.begin(), raw.end());
}

void print(const char* picture, int w, const char* who, int n, const Score& s) {
  if (!s.ok) {
    std::printf("%-22s %4d %-28s %4d  failed\n", picture, w, who, n);
    return;
  }
  std::printf("%-22s %4d %-28s %4d %7.2f %7.2f %6.2f %7d\n", picture, w, who, n,
              s.psnr, s.blur, s.de, s.specks);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "uso: screenquality PIXRAW OLDPIXRAW|- CARPETA IMAGEN...\n");
    return 2;
  }
  const std::string pixraw = argv[1], old = argv[2], dir = argv[3];
  std::printf("%-22s %4s %-28s %4s %7s %7s %6s %7s\n", "picture", "w", "who",
              "N", "PSNR", "blurred", "dE2000", "specks");
  for (int a = 4; a < argc; ++a) {
    // The file's name, after its theme's for a wallpaper: desktop-base's
    // themes give their pictures the same names.
    const std::string path = argv[a];
    std::string name = path.substr(path.rfind('/') + 1);
    const size_t theme = path.find("-theme/");
    if (theme != std::string::npos) {
      const size_t from = path.rfind('/', theme) + 1;
      name = path.substr(from, theme - from) + "/" + name;
    }
    for (int w : {320, 640}) {
      const int h = w * 3 / 4;
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      const std::string p = dir + "/p.ppm";
      if (!sh("convert '" + std::string(argv[a]) +
              "[0]' -auto-orient -resize " + size +
              "^ -gravity center -extent " + size +
              " -depth 8 -type TrueColor " + p) ||
          !sh("convert " + p + " " + dir + "/p.png")) {
        std::printf("%s: ImageMagick cannot read it\n", argv[a]);
        break;
      }
      const std::string ppm = readall(p);
      const Samples picture(ppm.end() - 3 * w * h, ppm.end());
      for (int n : {4, 16, 64, 256}) {
        const std::string N = std::to_string(n);
        const std::string in = "cd " + dir + " && ";
        if (sh(in + pixraw + " --paleta " + N + " -o a p.ppm")) {
          print(name.c_str(), w, "pixraw", n,
                score(picture, indexed(dir + "/a"), w, h));
        }
        if (sh(in + pixraw + " --paleta " + N + " --difuminado -o b p.ppm")) {
          print(name.c_str(), w, "pixraw --difuminado", n,
                score(picture, indexed(dir + "/b"), w, h));
        }
        if (old != "-" &&
            sh(in + old + " --paleta " + N + " --difuminado -o c p.ppm")) {
          print(name.c_str(), w, "earlier pixraw --difuminado", n,
                score(picture, indexed(dir + "/c"), w, h));
        }
        if (sh(in + "pngquant --force --posterize 4 --output q.png " + N +
               " p.png") &&
            sh(in + "convert q.png -depth 8 rgb:q.raw")) {
          print(name.c_str(), w, "pngquant --posterize 4", n,
                score(picture, rgbof(dir + "/q.raw"), w, h));
        }
        if (sh(in + "convert p.ppm -dither FloydSteinberg -colors " + N +
               " -depth 8 rgb:m.raw")) {
          print(name.c_str(), w, "ImageMagick -colors FS", n,
                score(picture, rgbof(dir + "/m.raw"), w, h));
        }
      }
      // Every colour the screen shows.
      if (sh("cd " + dir + " && " + pixraw + " -c -o d p.ppm")) {
        print(name.c_str(), w, "pixraw -c", 4096,
              score(picture, rgbof(dir + "/d.raw"), w, h));
      }
      if (sh("cd " + dir + " && " + pixraw +
             " -c --difuminado=444 -o e p.ppm")) {
        print(name.c_str(), w, "pixraw -c --difuminado=444", 4096,
              score(picture, rgbof(dir + "/e.raw"), w, h));
      }
      if (sh("cd " + dir +
             " && convert p.ppm -dither FloydSteinberg "
             "-posterize 16 -depth 8 rgb:f.raw")) {
        print(name.c_str(), w, "ImageMagick -posterize 16 FS", 4096,
              score(picture, rgbof(dir + "/f.raw"), w, h));
      }
    }
  }
  return 0;
}
