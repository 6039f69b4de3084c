/*
 * Fills an interleaved 8-bit picture row by row from a formula: smooth waves, a disc with a hard
 * edge, and grain of up to 3 levels.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>

std::vector<unsigned char> scene(int w, int h, int channels, bool noise) {
  std::vector<unsigned char> out(size_t(w) * h * channels);
  // A fixed seed and plain remainders, not a library distribution, keep the grain the same.
  std::mt19937 random(7);
  size_t i = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      const double d = std::hypot(u - 0.6, v - 0.4);
      for (int k = 0; k < channels; ++k) {
        double s = 128 + 90 * std::sin(6 * u + 2 * k) * std::cos(4 * v - k);
        if (d < 0.2) s = 60 + 150 * d + 20 * k;
        s += int(random() % 7) - 3;
        if (noise) s = random() % 256;
        out[i++] = static_cast<unsigned char>(std::clamp(s, 0.0, 255.0));
      }
    }
  }
  return out;
}
