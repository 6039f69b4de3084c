#include "names.h"

#include "commit.h"

namespace {

// The base letters of U+00C0 to U+017F (Latin-1's letters and Latin
// Extended-A), as a name written without accents has them; a blank, which
// separates words as any sign does, for the multiplication and division
// signs among them.
const char* const baseletters[0x180 - 0xc0] = {
    "A", "A", "A",  "A",  "A", "A", "AE", "C",  "E", "E", "E",  "E", "I", "I",
    "I", "I", "D",  "N",  "O", "O", "O",  "O",  "O", " ", "O",  "U", "U", "U",
    "U", "Y", "TH", "ss", "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e",
    "e", "e", "i",  "i",  "i", "i", "d",  "n",  "o", "o", "o",  "o", "o", " ",
    "o", "u", "u",  "u",  "u", "y", "th", "y",  "A", "a", "A",  "a", "A", "a",
    "C", "c", "C",  "c",  "C", "c", "C",  "c",  "D", "d", "D",  "d", "E", "e",
    "E", "e", "E",  "e",  "E", "e", "E",  "e",  "G", "g", "G",  "g", "G", "g",
    "G", "g", "H",  "h",  "H", "h", "I",  "i",  "I", "i", "I",  "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K",  "k",  "k", "L", "l",  "L", "l", "L",
    "l", "L", "l",  "L",  "l", "N", "n",  "N",  "n", "N", "n",  "n", "N", "n",
    "O", "o", "O",  "o",  "O", "o", "OE", "oe", "R", "r", "R",  "r", "R", "r",
    "S", "s", "S",  "s",  "S", "s", "S",  "s",  "T", "t", "T",  "t", "T", "t",
    "U", "u", "U",  "u",  "U", "u", "U",  "u",  "U", "u", "U",  "u", "W", "w",
    "Y", "y", "Y",  "Z",  "z", "Z", "z",  "Z",  "z", "s",
};

// Letters with accents written as their base letters (n for \u00f1, ss
// for \u00df), accents that come as marks of their own (U+0300 to U+036F,
// as some systems store names) dropped; every other byte as it is.
std::string unaccented(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const unsigned char next =
        i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (c < 0xc3 || c > 0xcd || (next & 0xc0) != 0x80) {
      out += name[i];
      continue;
    }
    const unsigned code = (c & 0x1fu) << 6 | (next & 0x3fu);
    if (code >= 0xc0 && code < 0x180) {
      out += baseletters[code - 0xc0];
      ++i;
    } else if (code >= 0x300 && code < 0x370) {
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::string picturename(const std::string& path) {
  std::string name = path.substr(folderof(path).size());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string identifier(const std::string& name) {
  std::string out;
  bool gap = false;
  for (char c : unaccented(name)) {
    if (!alnum(c)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '_';
    gap = false;
    out += c;
  }
  if (out.empty()) return "imagen";
  if (out[0] >= '0' && out[0] <= '9') out.insert(0, "n");
  return out;
}
