// What pixmem must write, worked out here from the raw bytes and the
// formats' documented syntax alone, for every test that reads its files.
#ifndef PIXROM_TESTS_CLI_MEMORACLE_H_
#define PIXROM_TESTS_CLI_MEMORACLE_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// A mode as the tests know it: the raw file's samples a pixel, the word
/// width (0: the columns) and the file name prefix.
struct MemModeCase {
  const char* key;
  int planes;
  int width;
  const char* prefix;
};

inline const MemModeCase memmodecases[] = {
    {"1", 1, 0, "rom1b_"},           {"8", 1, 8, "rom8b_"},
    {"rgb444", 3, 12, "romrgb444_"}, {"rgb565", 3, 16, "romrgb565_"},
    {"rgb332", 3, 8, "romrgb332_"},  {"rgb888", 3, 24, "romrgb888_"},
};

inline const char* const memformatkeys[] = {"mem", "memb", "coe", "mif",
                                            "hex", "mi",   "v"};

inline int wordwidth(const MemModeCase& m, int columns) {
  return m.width == 0 ? columns : m.width;
}

/// The hexadecimal digits of a value of `width` bits, upper case.
inline std::string hexword(uint64_t v, int width) {
  std::string s;
  for (int d = (width + 3) / 4 - 1; d >= 0; --d) {
    s += "0123456789ABCDEF"[(v >> (4 * d)) & 15];
  }
  return s;
}

/// Every word of the picture in hexadecimal: a row's bits (column 0 on
/// top, a sample of 128 or more a 1) or a pixel's channels' top bits, red
/// first, as the mode's documented widths say.
inline std::vector<std::string> memwords(const std::string& raw,
                                         const MemModeCase& m, int columns,
                                         int rows) {
  auto at = [&](int64_t i) { return static_cast<uint8_t>(raw[size_t(i)]); };
  std::vector<std::string> words;
  if (m.width == 0) {
    for (int r = 0; r < rows; ++r) {
      std::string bits;
      for (int c = 0; c < columns; ++c) {
        bits += at(int64_t{r} * columns + c) >= 128 ? '1' : '0';
      }
      // The bits padded on the left to whole digits.
      bits = std::string((4 - columns % 4) % 4, '0') + bits;
      std::string hex;
      for (size_t i = 0; i < bits.size(); i += 4) {
        hex += "0123456789ABCDEF"[std::stoi(bits.substr(i, 4), nullptr, 2)];
      }
      words.push_back(hex);
    }
    return words;
  }
  for (int64_t p = 0; p < int64_t{columns} * rows; ++p) {
    uint64_t v = 0;
    if (m.planes == 1) {
      v = at(p);
    } else {
      const int r = at(3 * p), g = at(3 * p + 1), b = at(3 * p + 2);
      const int bits = m.width;
      // Red, green and blue widths: 4/4/4, 5/6/5, 3/3/2, 8/8/8.
      const int rw = bits == 12 ? 4 : bits == 16 ? 5 : bits == 8 ? 3 : 8;
      const int gw = bits == 12 ? 4 : bits == 16 ? 6 : bits == 8 ? 3 : 8;
      const int bw = bits - rw - gw;
      v = uint64_t(r >> (8 - rw)) << (gw + bw) | uint64_t(g >> (8 - gw)) << bw |
          uint64_t(b >> (8 - bw));
    }
    words.push_back(hexword(v, m.width));
  }
  return words;
}

/// The `width` bits of a hexadecimal word.
inline std::string binword(const std::string& hex, int width) {
  std::string bits;
  for (char c : hex) {
    const int v = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
  }
  return bits.substr(bits.size() - size_t(width));
}

/// The bytes of a hexadecimal word, most significant first, as many as
/// whole bytes hold `width` bits.
inline std::vector<uint8_t> wordbytes(const std::string& hex, int width) {
  const std::string bits = binword(hex, width);
  const size_t n = (size_t(width) + 7) / 8;
  const std::string padded = std::string(8 * n - bits.size(), '0') + bits;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(uint8_t(std::stoi(padded.substr(8 * i, 8), nullptr, 2)));
  }
  return out;
}

/// The fewest address bits that count n words, at least 1.
inline int memaddrbits(size_t n) {
  int w = 1;
  while ((size_t{1} << w) < n) ++w;
  return w;
}

/// Intel HEX: the words' bytes one after another from address 0, in
/// records of 16 bytes with a type 04 record at each 64 KiB past the first.
inline std::string intelhex(const std::vector<std::string>& words, int width) {
  std::vector<uint8_t> bytes;
  for (const std::string& w : words) {
    for (uint8_t b : wordbytes(w, width)) bytes.push_back(b);
  }
  auto record = [](int type, unsigned at, const uint8_t* data, size_t n) {
    char buf[16];
    unsigned sum = unsigned(n) + (at >> 8) + (at & 255) + unsigned(type);
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(n), at & 0xFFFF,
                  type);
    std::string line = buf;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", data[i]);
      line += buf;
      sum += data[i];
    }
    std::snprintf(buf, sizeof buf, "%02X\n", (256 - (sum & 255)) & 255);
    return line + buf;
  };
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    if (at % 65536 == 0 && at > 0) {
      const uint8_t upper[2] = {uint8_t(at >> 24), uint8_t(at >> 16)};
      text += record(4, 0, upper, 2);
    }
    const size_t n = std::min<size_t>(16, bytes.size() - at);
    text += record(0, unsigned(at), bytes.data() + at, n);
  }
  return text + ":00000001FF\n";
}

/// A Verilog word: one literal up to 1024 bits; past that a concatenation
/// of literals, 1024 bits each but the top one, which takes the rest.
inline std::string verilogword(const std::string& hex, int width) {
  if (width <= 1024) return std::to_string(width) + "'h" + hex;
  const int parts = (width + 1023) / 1024;
  const size_t top = hex.size() - size_t(parts - 1) * 256;
  std::string t = "{" + std::to_string(width - (parts - 1) * 1024) + "'h" +
                  hex.substr(0, top);
  for (size_t at = top; at < hex.size(); at += 256) {
    t += ",1024'h" + hex.substr(at, 256);
  }
  return t + "}";
}

/// The whole file pixmem writes in a format for these words; line ends
/// "\n".
inline std::string memfile(const std::string& format,
                           const std::vector<std::string>& words, int width,
                           const std::string& module) {
  const std::string n = std::to_string(words.size());
  const std::string w = std::to_string(width);
  const std::string about = n + " palabras de " + w + " bits, en ";
  std::string t;
  if (format == "mem" || format == "memb") {
    t = "// " + about + (format == "mem" ? "hexadecimal" : "binario") +
        " (pixmem)\n";
    for (const std::string& x : words) {
      t += (format == "mem" ? x : binword(x, width)) + "\n";
    }
  } else if (format == "coe") {
    t = "; " + about +
        "hexadecimal (pixmem)\nmemory_initialization_radix=16;\n"
        "memory_initialization_vector=\n";
    for (size_t i = 0; i < words.size(); ++i) {
      t += words[i] + (i + 1 < words.size() ? ",\n" : ";\n");
    }
  } else if (format == "mif") {
    t = "-- " + about + "hexadecimal (pixmem)\nWIDTH=" + w + ";\nDEPTH=" + n +
        ";\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n";
    // As many digits as the largest address needs, for every address.
    int digits = 1;
    for (size_t top = words.size() - 1; top > 15; top >>= 4) ++digits;
    for (size_t i = 0; i < words.size(); ++i) {
      t += "  " + hexword(i, 4 * digits) + " : " + words[i] + ";\n";
    }
    t += "END;\n";
  } else if (format == "hex") {
    t = intelhex(words, width);
  } else if (format == "mi") {
    t = "#File_format=Hex\n#Address_depth=" + n + "\n#Data_width=" + w + "\n";
    for (const std::string& x : words) t += x + "\n";
  } else if (format == "v") {
    const int a = memaddrbits(words.size());
    t = "// " + about +
        "hexadecimal (pixmem)\n"
        "// Dout da la palabra de Addr un ciclo de reloj despues.\n"
        "module " +
        module +
        " (\n"
        "  input wire Clk,\n"
        "  input wire [" +
        std::to_string(a - 1) +
        ":0] Addr,\n"
        "  output reg [" +
        std::to_string(width - 1) +
        ":0] Dout\n"
        ");\n\n"
        "  always @(posedge Clk)\n"
        "    case (Addr)\n";
    for (size_t i = 0; i < words.size(); ++i) {
      t += "      " + std::to_string(a) + "'d" + std::to_string(i) +
           ": Dout <= " + verilogword(words[i], width) + ";\n";
    }
    t += "      default: Dout <= " + w +
         "'h0;\n"
         "    endcase\n\n"
         "endmodule\n";
  }
  return t;
}

#endif  // PIXROM_TESTS_CLI_MEMORACLE_H_
