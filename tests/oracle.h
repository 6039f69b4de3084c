// The oracle: what a conversion must write, on its own so that the unit
// tests and the fuzzers take it without the end-to-end harness.
#ifndef PIXROM_TESTS_ORACLE_H_
#define PIXROM_TESTS_ORACLE_H_

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "names.h"

// What a conversion must write, worked out from the raw bytes and the counts
// alone, apart from the product's writer, bit table and address width; the
// end-to-end, VHDL and fuzz tests all check against it. Inline, so that the
// fuzzer, which links no GoogleTest, uses it too. Line ends are "\n".

/// The eight bits of a sample, most significant first.
inline std::string expectedbits(uint8_t sample) {
  std::string bits;
  for (int bit = 7; bit >= 0; --bit) bits += (sample >> bit) & 1 ? '1' : '0';
  return bits;
}

/// The words of one plane's table, each as Dout shows it. A row ROM has one
/// word a row, column c at character c, "1" for a sample of 128 or more; a
/// pixel ROM one word a pixel, row by row, the sample's bits. Pixel i's
/// sample of the plane is byte i * planes + plane of the raw file, 255 past
/// its end. Counts of 0 or less give no words (or, for a row ROM with rows
/// but no columns, empty ones).
inline std::vector<std::string> expectedwords(const std::string& raw,
                                              int planes, int plane,
                                              bool rowrom, int32_t columns,
                                              int32_t rows) {
  auto sample = [&](int64_t pixel) {
    const uint64_t at = uint64_t(pixel) * uint64_t(planes) + uint64_t(plane);
    return at < raw.size() ? uint8_t(raw[at]) : uint8_t(255);
  };
  std::vector<std::string> words;
  for (int64_t r = 0; r < rows; ++r) {
    std::string row;
    for (int64_t c = 0; c < columns; ++c) {
      const uint8_t s = sample(r * columns + c);
      if (rowrom) {
        row += s >= 128 ? '1' : '0';
      } else {
        words.push_back(expectedbits(s));
      }
    }
    if (rowrom) words.push_back(row);
  }
  return words;
}

/// The table's entries for those words: each quoted after seven blanks,
/// all but the last followed by a comma.
inline std::string expectedtable(const std::vector<std::string>& words) {
  std::string t;
  for (size_t i = 0; i < words.size(); ++i) {
    t += "       \"" + words[i] + (i + 1 < words.size() ? "\",\n" : "\"\n");
  }
  return t;
}

/// The word count of the geometry report: the rows of a row ROM; for a
/// pixel ROM the product of the counts, wrapped to 32 bits.
inline int32_t expectedcount(bool rowrom, int32_t columns, int32_t rows) {
  return rowrom ? rows : int32_t(uint32_t(rows) * uint32_t(columns));
}

/// The address width of n words: the fewest bits that count them, but 30
/// for 2^29, whose two-logarithm quotient lands just above 29, and the most
/// negative int, what x86 gives for the logarithm of no words.
inline int32_t expectedwidth(int32_t n) {
  if (n <= 0) return INT32_MIN;
  if (n == int32_t{1} << 29) return 30;
  int32_t w = 0;
  while ((int64_t{1} << w) < n) ++w;
  return w;
}

/// The file up to the opening of its table, for a table of `entries`.
inline std::string expectedhead(const RomName& n, int32_t rows, int32_t columns,
                                int32_t width, const std::string& base,
                                const std::string& credit, size_t entries) {
  const bool rowrom = n.mode == '1';
  const std::string entity = n.entityprefix + base;
  const std::string w = std::to_string(width);
  const std::string dout =
      rowrom ? std::to_string(columns) + "-1 downto 0" : "7 downto 0";
  return std::string(n.banner) + "\n------- " + credit +
         " -----\n"
         "--------Datos de la imagen -------------------------------\n"
         "--- Filas    : " +
         std::to_string(rows) + " \n--- Columnas : " + std::to_string(columns) +
         " \n" + n.colorline +
         "\n\n\n\n"
         "------ Puertos -------------------------------------------\n"
         "-- Entradas ----------------------------------------------\n"
         "--    Clk  :  senal de reloj\n"
         "--    Addr :  direccion de la memoria\n"
         "-- Salidas  ----------------------------------------------\n"
         "--    Dout :  dato de " +
         (rowrom ? std::to_string(columns) : "8") +
         " bits de la direccion Addr (un ciclo despues)\n"
         "\n\n"
         "library IEEE;\n"
         "  use IEEE.STD_LOGIC_1164.ALL;\n"
         "  use IEEE.NUMERIC_STD.ALL;\n"
         "\n\n"
         "entity " +
         entity +
         " is\n"
         "  port (\n"
         "    Clk  : in  std_logic;   -- reloj\n"
         "    Addr : in  std_logic_vector(" +
         w + "-1 downto 0);\n    Dout : out std_logic_vector(" + dout +
         (rowrom ? ") \n" : ")  \n") + "  );\n  end " + entity +
         ";\n\n\n  architecture BEHAVIORAL of " + entity +
         " is\n  signal Addr_int  : natural range 0 to 2**" + w +
         "-1;\n  type memostruct is array (natural range<>) of "
         "std_logic_vector(" +
         (rowrom ? std::to_string(columns) + "-1" : "7") + " downto 0);\n" +
         (rowrom ? "  constant FilaImg" : "  constant PxlImg") +
         // A one-element positional aggregate is no array in VHDL.
         " : memostruct := (" + (entries == 1 ? "0 =>\n" : "\n");
}

/// The file from the end of its table on.
inline std::string expectedtail(const RomName& n) {
  return std::string(
             "        );\n\n"
             "begin\n\n"
             "  Addr_int <= TO_INTEGER(unsigned(Addr));\n\n"
             "  P_ROM: process (Clk)\n"
             "  begin\n"
             "    if Clk'event and Clk='1' then\n") +
         (n.mode == '1' ? "      Dout <= FilaImg(Addr_int);\n"
                        : "      Dout <= PxlImg(Addr_int);\n") +
         "    end if;\n"
         "  end process;\n\n"
         "end BEHAVIORAL;\n\n";
}

/// The whole file a run with these counts writes for plane `plane` of a
/// raw file of `planes` samples a pixel.
inline std::string expectedrom(const RomName& n, const std::string& raw,
                               int planes, int plane, int32_t columns,
                               int32_t rows, const std::string& base,
                               const std::string& credit) {
  const bool rowrom = n.mode == '1';
  const std::vector<std::string> words =
      expectedwords(raw, planes, plane, rowrom, columns, rows);
  const int32_t width = expectedwidth(expectedcount(rowrom, columns, rows));
  return expectedhead(n, rows, columns, width, base, credit, words.size()) +
         expectedtable(words) + expectedtail(n);
}

#endif  // PIXROM_TESTS_ORACLE_H_
