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

std::array<double, 3> lab(const unsigned char* p) {
  double c[3];
  for (int k = 0; k < 3; ++k) {
    const double v = p[k] / 255.0;
    c[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
  const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000, kL = kC = kH = 1.
double de2000(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double pi = 3.14159265358979323846;
  const double c1 = std::hypot(a[1], a[2]), c2 = std::hypot(b[1], b[2]);
  const double cm = (c1 + c2) / 2;
  const double g =
      0.5 *
      (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25, 7))));
  const double a1 = (1 + g) * a[1], a2 = (1 + g) * b[1];
  const double cp1 = std::hypot(a1, a[2]), cp2 = std::hypot(a2, b[2]);
  auto hue = [&](double x, double y) {
    if (x == 0 && y == 0) return 0.0;
    double h = std::atan2(y, x) * 180 / pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(a1, a[2]), h2 = hue(a2, b[2]);
  const double dl = b[0] - a[0], dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(dh / 2 * pi / 180);
  const double lm = (a[0] + b[0]) / 2, cpm = (cp1 + cp2) / 2;
  double hm = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) > 180) hm += h1 + h2 < 360 ? 360 : -360;
    hm /= 2;
  }
  const double t = 1 - 0.17 * std::cos((hm - 30) * pi / 180) +
                   0.24 * std::cos(2 * hm * pi / 180) +
                   0.32 * std::cos((3 * hm + 6) * pi / 180) -
                   0.20 * std::cos((4 * hm - 63) * pi / 180);
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double rc =
      2 * std::sqrt(std::pow(cpm, 7) / (std::pow(cpm, 7) + std::pow(25, 7)));
  const double sl =
      1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
  const double rt = -std::sin(2 * dtheta * pi / 180) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) +
                   std::pow(dhh / sh, 2) + rt * (dc / sc) * (dhh / sh));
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
