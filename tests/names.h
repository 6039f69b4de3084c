// The name of every kind of ROM file, of the entity inside it and the lines
// that tell the kinds apart, written out here once, apart from the product's
// own table, for every test.
#ifndef PIXROM_TESTS_NAMES_H_
#define PIXROM_TESTS_NAMES_H_

#include <string>
#include <vector>

struct RomName {
  const char* key;
  bool color;                // pixeltriad's, or pixmono's
  char mode;                 // '1' or '8'
  const char* fileprefix;    // then the base name and ".vhd"
  const char* entityprefix;  // then the base name
  const char* banner;        // the file's first line, without its line end
  const char* colorline;     // its sixth line, without its line end
};

/// In the order of the product's kinds, each tool's planes red to blue.
inline const RomName romnames[8] = {
    {"gray1", false, '1', "rom1b_", "ROM1b_",
     "------- ROM creada automaticamente por pixmonotable ------",
     "--- Color    :  Blanco y negro. 2 niveles (1 bit)"},
    {"gray8", false, '8', "rom8b_", "ROM8b_",
     "------- ROM creada automaticamente por pixmono  ----------",
     "--- Color    :  Escala de grises. 256 niveles (8 bits)"},
    {"red1", true, '1', "romred1b_", "ROMRED1b_",
     "------- ROM del rojo creada automaticamente por pixeltriad ",
     "--- Color    :  Rojo: 2 niveles (1 bit)"},
    {"green1", true, '1', "rombgreen1b_", "ROMGREEN1b_",
     "------- ROM del verde creada automaticamente por pixeltriad",
     "--- Color    :  Verde: 2 niveles (1 bit)"},
    {"blue1", true, '1', "romblue1b_", "ROMBLUE1b_",
     "------- ROM del azul creada automaticamente por pixeltriad ",
     "--- Color    :  Azul: 2 niveles (1 bit)"},
    {"red8", true, '8', "romred8b_", "ROMROJO8b_",
     "------- ROM creada automaticamente por pixeltriad  ----------",
     "--- Color Rojo. 256 niveles (8 bits)"},
    {"green8", true, '8', "romgreen8b_", "ROMVERDE8b_",
     "------- ROM creada automaticamente por pixeltriad  ----------",
     "--- Color    : Verde. 256 niveles (8 bits)"},
    {"blue8", true, '8', "romblue8b_", "ROMAZUL8b_",
     "------- ROM creada automaticamente por pixeltriad  ----------",
     "--- Color    : Azul. 256 niveles (8 bits)"},
};

/// The kinds one run writes, in plane order.
inline std::vector<const RomName*> romnamesof(bool color, char mode) {
  std::vector<const RomName*> out;
  for (const RomName& n : romnames) {
    if (n.color == color && n.mode == mode) out.push_back(&n);
  }
  return out;
}

#endif  // PIXROM_TESTS_NAMES_H_
