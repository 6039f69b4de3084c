/*
 * Turns sRGB colours into CIELAB and measures how far apart two Lab values are. labof undoes the
 * sRGB curve, goes through XYZ and ends in L*, a*, b*; de2000 compares two such results. Neither
 * keeps state, so a colour can be converted once and compared many times.
 */
#include "colordiff.h"

#include <cmath>

Lab labof(const double* rgb) {
  double c[3];
  for (int k = 0; k < 3; ++k) {
    const double v = rgb[k] / 255.0;
    c[k] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
  const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
  auto f = [](double t) {
    // Near 0 a straight line replaces the cube root, whose slope grows without bound there; both
    // give 6/29 at t = 216/24389, so there is no jump.
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000, kL = kC = kH = 1.
double de2000(const Lab& a, const Lab& b) {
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
    // The difference goes the short way round the circle: hues 350 and 10 give -340, then 20.
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(dh / 2 * pi / 180);
  const double lm = (a[0] + b[0]) / 2, cpm = (cp1 + cp2) / 2;
  // If either colour is grey its hue is 0, so the unhalved sum is the other's hue. Otherwise 350
  // and 10 add to 360, lose 360 and average 0, not 180.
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
