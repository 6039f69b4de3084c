/*
 * Holds the fixed texts and word kind of each generated ROM and splices a base name into their
 * name patterns. A row is found by plain indexing, with no search or check at run time; the
 * agreement of index, key and word kind is proved during compilation instead, by walking a second
 * list, keyrows, beside the table. At run time patternfill turns a row's file or entity pattern
 * into a finished name.
 */
#include "variants.h"

#include <cstring>

// constexpr lets rowsinplace read the rows during compilation. The extern declaration in
// variants.h gives the table external linkage, which a constexpr object would otherwise lack.
constexpr RomVariant romvariants[variantcount] = {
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

namespace {

// The rows are found by VariantKey alone, so each row must sit at the index
// of its key and be of its key's word kind; patternfill fills one "%s".
struct KeyRow {
  VariantKey key;
  const char* name;
  WordKind wordkind;
};

// Kept in enumerator order. A new variant needs an enumerator before blue8, from which
// variantcount is taken, a row in romvariants and a row here, all at the same position.
constexpr KeyRow keyrows[] = {
    {VariantKey::gray1, "gray1", WordKind::row},
    {VariantKey::gray8, "gray8", WordKind::pixel},
    {VariantKey::red1, "red1", WordKind::row},
    {VariantKey::green1, "green1", WordKind::row},
    {VariantKey::blue1, "blue1", WordKind::row},
    {VariantKey::red8, "red8", WordKind::pixel},
    {VariantKey::green8, "green8", WordKind::pixel},
    {VariantKey::blue8, "blue8", WordKind::pixel},
};
static_assert(sizeof keyrows / sizeof keyrows[0] == variantcount,
              "a VariantKey without its row, or a row without its key");

constexpr bool sametext(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // The characters where the loop stopped decide: "red1" against "red8" stops at '1' and '8', and
  // a shorter text stops at its terminator.
  return *a == *b;
}

// Percent signs in a pattern: exactly the one of its "%s".
constexpr bool onehole(const char* pattern) {
  int percents = 0, holes = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++percents;
    // Reading p[1] stays inside the string, since *p is a percent sign and at worst the terminator
    // follows. "%%s" counts two percents and one hole, so it is refused.
    if (p[1] == 's') ++holes;
  }
  return percents == 1 && holes == 1;
}

constexpr bool rowsinplace() {
  for (int i = 0; i < variantcount; ++i) {
    // Swapping only the red8 and green8 rows of romvariants, for instance, would pair "green8"
    // with "red8" here and stop the build.
    const RomVariant& v = romvariants[int(keyrows[i].key)];
    if (int(keyrows[i].key) != i || !sametext(v.key, keyrows[i].name) ||
        v.wordkind != keyrows[i].wordkind || !onehole(v.filepattern) ||
        !onehole(v.entitypattern)) {
      return false;
    }
  }
  return true;
}
static_assert(rowsinplace(), "romvariants is out of step with VariantKey");

}  // namespace

std::string patternfill(const char* pattern, const char* base) {
  // Spliced by hand rather than through printf: the base name is the user's
  // text and may hold any byte, a percent sign included.
  const char* hole = std::strstr(pattern, "%s");
  if (hole == nullptr) return pattern;
  std::string filled(pattern, hole);
  filled += base;
  // Skips the two characters of "%s": "rom8b_%s.vhd" with base foto gives "rom8b_foto.vhd". The
  // base is not searched again, so a "%s" inside it stays as it is.
  filled += hole + 2;
  return filled;
}
