// Colour differences as the eye sees them: sRGB to CIELAB (D65) and the
// CIEDE2000 difference, for the palette's last step at few colours.
#ifndef PIXROM_PIXRAW_COLORDIFF_H_
#define PIXROM_PIXRAW_COLORDIFF_H_

#include <array>

using Lab = std::array<double, 3>;

/// L*, a*, b* of an sRGB colour of 0 to 255 a channel.
Lab labof(const double* rgb);

/// CIEDE2000 with kL = kC = kH = 1.
double de2000(const Lab& a, const Lab& b);

#endif  // PIXROM_PIXRAW_COLORDIFF_H_
