#include "variants.h"

#include <cstring>

const RomVariant romvariants[8] = {
    {"gray1", WordKind::row, "rom1b_%s.vhd", "ROM1b_%s",
     "------- ROM creada automaticamente por pixmonotable ------\n",
     "--- Color    :  Blanco y negro. 2 niveles (1 bit)\n"},
    {"gray8", WordKind::pixel, "rom8b_%s.vhd", "ROM8b_%s",
     "------- ROM creada automaticamente por pixmono  ----------\n",
     "--- Color    :  Escala de grises. 256 niveles (8 bits)\n"},
    {"red1", WordKind::row, "romred1b_%s.vhd", "ROMRED1b_%s",
     "------- ROM del rojo creada automaticamente por pixeltriad \n",
     "--- Color    :  Rojo: 2 niveles (1 bit)\n"},
    {"green1", WordKind::row, "rombgreen1b_%s.vhd", "ROMGREEN1b_%s",
     "------- ROM del verde creada automaticamente por pixeltriad\n",
     "--- Color    :  Verde: 2 niveles (1 bit)\n"},
    {"blue1", WordKind::row, "romblue1b_%s.vhd", "ROMBLUE1b_%s",
     "------- ROM del azul creada automaticamente por pixeltriad \n",
     "--- Color    :  Azul: 2 niveles (1 bit)\n"},
    {"red8", WordKind::pixel, "romred8b_%s.vhd", "ROMROJO8b_%s",
     "------- ROM creada automaticamente por pixeltriad  ----------\n",
     "--- Color Rojo. 256 niveles (8 bits)\n"},
    {"green8", WordKind::pixel, "romgreen8b_%s.vhd", "ROMVERDE8b_%s",
     "------- ROM creada automaticamente por pixeltriad  ----------\n",
     "--- Color    : Verde. 256 niveles (8 bits)\n"},
    {"blue8", WordKind::pixel, "romblue8b_%s.vhd", "ROMAZUL8b_%s",
     "------- ROM creada automaticamente por pixeltriad  ----------\n",
     "--- Color    : Azul. 256 niveles (8 bits)\n"},
};

std::string patternfill(const char* pattern, const char* base) {
  // Spliced by hand rather than through printf: the base name is the user's
  // text and may hold any byte, a percent sign included.
  const char* hole = std::strstr(pattern, "%s");
  if (hole == nullptr) return pattern;
  std::string filled(pattern, hole);
  filled += base;
  filled += hole + 2;
  return filled;
}
