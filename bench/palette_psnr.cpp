// pixraw --paleta against ImageMagick's -colors on pictures drawn here,
// photo-like and drawing-like: the PSNR of what a 4/4/4 screen shows (the
// top 4 bits of each channel, repeated to 8) against the picture, without
// dithering and with Floyd-Steinberg, at 4, 16 and 256 colours. Then the
// time of a 4000 x 3000 photo to 16 colours against the plain grey run:
// medians of interleaved runs, the ratio within the same run.
//
//   palettepsnr PIXRAW [RUNS] [FOLDER]    (RUNS 0: no timing)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "spawn.h"

namespace {

using Samples = std::vector<unsigned char>;

const char* const convert = "/usr/bin/convert";

unsigned char clip(double v) {
  return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// Smooth noise: bilinear between random values on a grid of `cell` pixels.
struct Field {
  int cell, across;
  std::vector<double> v;
};

Field field(int w, int h, int cell, unsigned seed) {
  Field f{cell, w / cell + 2, {}};
  std::mt19937 random(seed);
  f.v.resize(size_t(f.across) * size_t(h / cell + 2));
  for (double& x : f.v) x = double(random() % 1000) / 1000;
  return f;
}

double at(const Field& f, int x, int y) {
  const int i = x / f.cell, j = y / f.cell;
  const double u = double(x % f.cell) / f.cell, t = double(y % f.cell) / f.cell;
  auto g = [&](int a, int b) { return f.v[size_t(b * f.across + a)]; };
  return (1 - t) * ((1 - u) * g(i, j) + u * g(i + 1, j)) +
         t * ((1 - u) * g(i, j + 1) + u * g(i + 1, j + 1));
}

// A landscape: a sky's gradient, a sun with its glow, hills, grain.
Samples landscape(int w, int h) {
  Samples s;
  std::mt19937 random(1);
  const Field rough = field(w, h, 16, 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      const double sun = std::hypot(u - 0.7, v - 0.25);
      double r = 90 + 120 * v, g = 140 + 80 * v, b = 235 - 30 * v;
      const double glow = std::exp(-sun * sun * 40);
      r += 120 * glow;
      g += 90 * glow;
      b -= 40 * glow;
      if (sun < 0.06) r = 255, g = 235, b = 150;
      const double horizon =
          0.6 + 0.08 * std::sin(9 * u) + 0.03 * at(rough, x, y);
      if (v > horizon) {
        const double d = (v - horizon) / (1 - horizon);
        r = 40 + 60 * at(rough, x, y) + 40 * d;
        g = 110 + 60 * (1 - d) * at(rough, x, y);
        b = 30 + 20 * d;
      }
      const int grain = int(random() % 9) - 4;
      s.push_back(clip(r + grain));
      s.push_back(clip(g + grain));
      s.push_back(clip(b + grain));
    }
  }
  return s;
}

// Faces under soft light: shaded blobs of skin tones on a dark ground.
Samples portrait(int w, int h) {
  Samples s;
  std::mt19937 random(3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      double r = 30 + 30 * u, g = 25 + 20 * v, b = 45 + 25 * (1 - u);
      const double centres[3][3] = {
          {0.3, 0.45, 0.2}, {0.68, 0.5, 0.17}, {0.5, 0.85, 0.25}};
      for (const auto& c : centres) {
        const double d = std::hypot(u - c[0], (v - c[1]) * 0.75) / c[2];
        if (d < 1) {
          const double light = 1 - 0.6 * d * d + 0.2 * (c[0] - u);
          r = 225 * light + 10, g = 170 * light, b = 135 * light + 5;
        }
      }
      const int grain = int(random() % 7) - 3;
      s.push_back(clip(r + grain));
      s.push_back(clip(g + grain));
      s.push_back(clip(b + grain));
    }
  }
  return s;
}

// A texture of every hue: three fields of smooth noise, one a channel.
Samples texture(int w, int h) {
  Samples s;
  const Field f[3] = {field(w, h, 24, 4), field(w, h, 40, 5),
                      field(w, h, 12, 6)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (const Field& c : f) s.push_back(clip(255 * at(c, x, y)));
    }
  }
  return s;
}

// Four by four samples a pixel, averaged: the soft edges of a drawing.
template <typename Paint>
Samples supersampled(int w, int h, Paint paint) {
  Samples s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0};
      for (int k = 0; k < 16; ++k) {
        double c[3];
        paint((x + (k % 4 + 0.5) / 4) / w, (y + (k / 4 + 0.5) / 4) / h, c);
        for (int i = 0; i < 3; ++i) sum[i] += c[i];
      }
      for (double v : sum) s.push_back(clip(v / 16));
    }
  }
  return s;
}

// Flat shapes of saturated colours with black outlines, on a backdrop
// shaded from white to sand.
Samples cartoon(int w, int h) {
  return supersampled(w, h, [](double u, double v, double* c) {
    c[0] = 250 - 30 * v, c[1] = 248 - 50 * v, c[2] = 240 - 90 * v;
    auto fill = [&](double r, double g, double b) {
      c[0] = r, c[1] = g, c[2] = b;
    };
    const double d1 = std::hypot(u - 0.3, v - 0.4);
    if (d1 < 0.22) fill(230, 40, 50);
    if (d1 >= 0.2 && d1 < 0.22) fill(0, 0, 0);
    if (u > 0.5 && u < 0.9 && v > 0.15 && v < 0.55) fill(40, 90, 220);
    if (v > 0.6 && v < 0.9 && u > 0.1 + 0.5 * (0.9 - v) &&
        u < 0.9 - 0.5 * (0.9 - v)) {
      fill(250, 200, 30);
    }
    const double d2 = std::hypot(u - 0.75, v - 0.75);
    if (d2 < 0.12) fill(60, 180, 80);
    if (std::fabs(v - 0.58 - 0.05 * std::sin(20 * u)) < 0.008)
      fill(120, 40, 160);
  });
}

// A chart: bars filled with gradients, thin lines of colour, grid lines.
Samples chart(int w, int h) {
  return supersampled(w, h, [](double u, double v, double* c) {
    c[0] = c[1] = c[2] = 255;
    if (std::fmod(v, 0.1) < 0.004) c[0] = c[1] = c[2] = 200;
    const double bars[5][3] = {{200, 60, 40},
                               {40, 140, 200},
                               {80, 180, 60},
                               {230, 160, 20},
                               {150, 70, 170}};
    for (int i = 0; i < 5; ++i) {
      const double left = 0.08 + i * 0.18, top = 0.9 - 0.15 * (i + 1);
      if (u > left && u < left + 0.12 && v > top && v < 0.9) {
        const double shade = 0.6 + 0.4 * (v - top) / (0.9 - top);
        for (int k = 0; k < 3; ++k) c[k] = bars[i][k] * shade;
      }
    }
    if (std::fabs(v - (0.5 + 0.3 * std::sin(7 * u))) < 0.006) {
      c[0] = 20, c[1] = 20, c[2] = 20;
    }
  });
}

// Every hue across, bright to dark down: the drawing of a colour picker.
Samples rainbow(int w, int h) {
  return supersampled(w, h, [](double u, double v, double* c) {
    for (int k = 0; k < 3; ++k) {
      const double phase = u * 6 - 2.0 * k;
      const double hue =
          std::clamp(2 - std::fabs(std::fmod(phase + 6, 6) - 3), 0.0, 1.0);
      c[k] = 255 * hue * (1 - v * 0.9);
    }
  });
}

void writeppm(const std::string& name, int w, int h, const Samples& s) {
  std::ofstream out(name, std::ios::binary);
  out << "P6\n" << w << ' ' << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(s.data()), long(s.size()));
}

Samples readbytes(const std::string& name) {
  const std::string t = readtext(name);
  return Samples(t.begin(), t.end());
}

// What the screen shows of a sample: its top 4 bits, repeated.
int shown(int v) { return (v >> 4) * 17; }

double psnr(const Samples& picture, const Samples& result) {
  if (result.size() != picture.size()) {
    std::printf("Tamano distinto: %zu y %zu\n", picture.size(), result.size());
    std::exit(1);
  }
  double sum = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    const double d = picture[i] - shown(result[i]);
    sum += d * d;
  }
  const double mse = sum / double(picture.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

Samples ours(const std::string& pixraw, const std::string& dir, int n,
             bool dither) {
  std::vector<std::string> argv{pixraw, "--paleta", std::to_string(n),
                                "-o",   "nuestra",  "imagen.ppm"};
  if (dither) argv.push_back("--difuminado");
  runcmd(argv, dir);
  const Samples index = readbytes(dir + "/nuestra.raw");
  const Samples pal = readbytes(dir + "/nuestra_paleta.raw");
  Samples out;
  for (unsigned char i : index) {
    for (int k = 0; k < 3; ++k) out.push_back(pal[size_t(3 * i + k)]);
  }
  return out;
}

Samples imagemagick(const std::string& dir, int n, bool dither) {
  runcmd({convert, "imagen.ppm", "-dither", dither ? "FloydSteinberg" : "None",
          "-colors", std::to_string(n), "-depth", "8", "rgb:im.rgb"},
         dir);
  return readbytes(dir + "/im.rgb");
}

struct Drawn {
  const char* label;
  Samples (*draw)(int, int);
};

void quality(const std::string& pixraw, const std::string& dir) {
  const int w = 320, h = 240;
  const Drawn pictures[] = {
      {"paisaje (foto)", landscape}, {"retrato (foto)", portrait},
      {"textura (foto)", texture},   {"dibujo", cartoon},
      {"grafica (dibujo)", chart},   {"arco iris (dibujo)", rainbow},
  };
  std::printf(
      "PSNR en dB de lo que muestra una pantalla 4/4/4 frente a la imagen "
      "(%dx%d)\n\n"
      "| imagen | N | pixraw | convert | pixraw difuminado | convert "
      "FloydSteinberg |\n|---|---:|---:|---:|---:|---:|\n",
      w, h);
  double worst = 1e9;
  for (const Drawn& p : pictures) {
    const Samples picture = p.draw(w, h);
    writeppm(dir + "/imagen.ppm", w, h, picture);
    for (int n : {4, 16, 256}) {
      double q[4];
      for (int d = 0; d < 2; ++d) {
        q[2 * d] = psnr(picture, ours(pixraw, dir, n, d == 1));
        q[2 * d + 1] = psnr(picture, imagemagick(dir, n, d == 1));
        worst = std::min(worst, q[2 * d] - q[2 * d + 1]);
      }
      std::printf("| %s | %d | %.2f | %.2f | %.2f | %.2f |\n", p.label, n, q[0],
                  q[1], q[2], q[3]);
    }
  }
  std::printf("\nVentaja minima de pixraw: %+.2f dB\n\n", worst);
}

// A 4000 x 3000 photo as JPEG: the grey run, then 16 colours, without and
// with dithering, in turns.
void speed(const std::string& pixraw, const std::string& dir, int runs) {
  const int w = 4000, h = 3000;
  writeppm(dir + "/foto.ppm", w, h, landscape(w, h));
  runcmd({convert, "foto.ppm", "-quality", "90", "foto.jpg"}, dir);
  const std::vector<std::vector<std::string>> commands = {
      {pixraw, "-o", "gris", "foto.jpg"},
      {pixraw, "--paleta", "16", "-o", "p16", "foto.jpg"},
      {pixraw, "--paleta", "16", "--difuminado", "-o", "d16", "foto.jpg"},
      {pixraw, "--paleta", "256", "-o", "p256", "foto.jpg"},
  };
  std::vector<std::vector<double>> times(commands.size());
  for (const auto& c : commands) runcmd(c, dir);  // warm the cache
  for (int i = 0; i < runs; ++i) {
    for (size_t k = 0; k < commands.size(); ++k) {
      const size_t which = (k + size_t(i)) % commands.size();
      times[which].push_back(runcmd(commands[which], dir).seconds);
    }
  }
  const double base = median(times[0]);
  std::printf(
      "pixraw en %dx%d JPEG, medianas de %d ejecuciones alternadas\n\n"
      "| orden | ms | cociente con gris |\n|---|---:|---:|\n",
      w, h, runs);
  const char* const labels[] = {"gris", "--paleta 16",
                                "--paleta 16 --difuminado", "--paleta 256"};
  for (size_t k = 0; k < commands.size(); ++k) {
    std::printf("| %s | %.0f | %.2f |\n", labels[k], median(times[k]) * 1e3,
                median(times[k]) / base);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Uso: %s PIXRAW [EJECUCIONES] [CARPETA]\n", argv[0]);
    return 1;
  }
  // 0 runs: the quality table alone.
  const BenchArgs a = benchargs(argc, argv, 1, 0);
  const std::string& pixraw = a.programs[0];
  const std::string& dir = a.dir;
  const int runs = a.runs;
  quality(pixraw, dir);
  if (runs > 0) speed(pixraw, dir, runs);
  return 0;
}
