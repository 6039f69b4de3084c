// The name of every kind of ROM file and of the entity inside it, written
// out here once, apart from the product's own table, for every test.
#ifndef PIXROM_TESTS_NAMES_H_
#define PIXROM_TESTS_NAMES_H_

#include <string>
#include <vector>

struct RomName {
  const char* key;
  bool colour;               // pixeltriad's, or pixmono's
  char mode;                 // '1' or '8'
  const char* fileprefix;    // then the base name and ".vhd"
  const char* entityprefix;  // then the base name
};

/// In the order of the product's kinds, each tool's planes red to blue.
inline const RomName romnames[8] = {
    {"gray1", false, '1', "rom1b_", "ROM1b_"},
    {"gray8", false, '8', "rom8b_", "ROM8b_"},
    {"red1", true, '1', "romred1b_", "ROMRED1b_"},
    {"green1", true, '1', "rombgreen1b_", "ROMGREEN1b_"},
    {"blue1", true, '1', "romblue1b_", "ROMBLUE1b_"},
    {"red8", true, '8', "romred8b_", "ROMROJO8b_"},
    {"green8", true, '8', "romgreen8b_", "ROMVERDE8b_"},
    {"blue8", true, '8', "romblue8b_", "ROMAZUL8b_"},
};

/// The kinds one run writes, in plane order.
inline std::vector<const RomName*> romnamesof(bool colour, char mode) {
  std::vector<const RomName*> out;
  for (const RomName& n : romnames) {
    if (n.colour == colour && n.mode == mode) out.push_back(&n);
  }
  return out;
}

#endif  // PIXROM_TESTS_NAMES_H_
