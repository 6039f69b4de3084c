// The eight kinds of generated ROM file, one constant row each.
#ifndef PIXROM_CORE_VARIANTS_H_
#define PIXROM_CORE_VARIANTS_H_

#include <string>

/// A row ROM holds one word per image row, one bit per pixel; a pixel ROM
/// one 8-bit word per pixel.
enum class WordKind { row, pixel };

struct RomVariant {
  const char* key;
  WordKind wordkind;
  const char* filepattern;    // one "%s" for the base name
  const char* entitypattern;  // one "%s" for the base name
  const char* banner;         // first line of the file
  const char* colorline;      // sixth line of the file
};

/// Index of each row in romvariants.
enum class VariantKey {
  gray1,
  gray8,
  red1,
  green1,
  blue1,
  red8,
  green8,
  blue8
};

/// One row of romvariants for each VariantKey.
constexpr int variantcount = int(VariantKey::blue8) + 1;

extern const RomVariant romvariants[variantcount];

/// The row of a key.
inline const RomVariant& variantof(VariantKey key) {
  return romvariants[int(key)];
}

/// The pattern with base in place of its first "%s", byte for byte.
std::string patternfill(const char* pattern, const char* base);

#endif  // PIXROM_CORE_VARIANTS_H_
