#include "writer.h"

#include <gtest/gtest.h>

#include <string>

#include "bits.h"
#include "memfile.h"
#include "names.h"
#include "variants.h"

namespace {

// The test binary is built with this credit, which holds characters that
// printf or a C literal would otherwise read as syntax.
const char credit[] = "credito 100% \"literal\" C:\\dir %s";

std::string prologue(VariantKey key, int32_t rows, int32_t columns,
                     int32_t width, const char* base) {
  MemFile m;
  romprologue(m.stream, romvariants[key], rows, columns, width, base);
  return memtext(m);
}

std::string epilogue(VariantKey key) {
  MemFile m;
  romepilogue(m.stream, romvariants[key]);
  return memtext(m);
}

const std::string commonhead =
    std::string("------- ") + credit +
    " -----\n"
    "--------Datos de la imagen -------------------------------\n";

TEST(Writer, RowPrologueAndEpilogue) {
  std::string expected =
      "------- ROM creada automaticamente por pixmonotable ------\n" +
      commonhead +
      "--- Filas    : 5 \n"
      "--- Columnas : 12 \n"
      "--- Color    :  Blanco y negro. 2 niveles (1 bit)\n"
      "\n\n\n"
      "------ Puertos -------------------------------------------\n"
      "-- Entradas ----------------------------------------------\n"
      "--    Clk  :  senal de reloj\n"
      "--    Addr :  direccion de la memoria\n"
      "-- Salidas  ----------------------------------------------\n"
      "--    Dout :  dato de 12 bits de la direccion Addr (un ciclo despues)\n"
      "\n\n"
      "library IEEE;\n"
      "  use IEEE.STD_LOGIC_1164.ALL;\n"
      "  use IEEE.NUMERIC_STD.ALL;\n"
      "\n\n"
      "entity ROM1b_logo is\n"
      "  port (\n"
      "    Clk  : in  std_logic;   -- reloj\n"
      "    Addr : in  std_logic_vector(3-1 downto 0);\n"
      "    Dout : out std_logic_vector(12-1 downto 0) \n"
      "  );\n"
      "  end ROM1b_logo;\n"
      "\n\n"
      "  architecture BEHAVIORAL of ROM1b_logo is\n"
      "  signal Addr_int  : natural range 0 to 2**3-1;\n"
      "  type memostruct is array (natural range<>) of "
      "std_logic_vector(12-1 downto 0);\n"
      "  constant FilaImg : memostruct := (\n";
  EXPECT_EQ(prologue(gray1, 5, 12, 3, "logo"), expected);
  EXPECT_EQ(epilogue(gray1),
            "        );\n\n"
            "begin\n\n"
            "  Addr_int <= TO_INTEGER(unsigned(Addr));\n\n"
            "  P_ROM: process (Clk)\n"
            "  begin\n"
            "    if Clk'event and Clk='1' then\n"
            "      Dout <= FilaImg(Addr_int);\n"
            "    end if;\n"
            "  end process;\n\n"
            "end BEHAVIORAL;\n\n");
}

TEST(Writer, PixelPrologueAndEpilogue) {
  std::string expected =
      "------- ROM creada automaticamente por pixeltriad  ----------\n" +
      commonhead +
      "--- Filas    : 240 \n"
      "--- Columnas : 320 \n"
      "--- Color    : Verde. 256 niveles (8 bits)\n"
      "\n\n\n"
      "------ Puertos -------------------------------------------\n"
      "-- Entradas ----------------------------------------------\n"
      "--    Clk  :  senal de reloj\n"
      "--    Addr :  direccion de la memoria\n"
      "-- Salidas  ----------------------------------------------\n"
      "--    Dout :  dato de 8 bits de la direccion Addr (un ciclo despues)\n"
      "\n\n"
      "library IEEE;\n"
      "  use IEEE.STD_LOGIC_1164.ALL;\n"
      "  use IEEE.NUMERIC_STD.ALL;\n"
      "\n\n"
      "entity ROMVERDE8b_logo is\n"
      "  port (\n"
      "    Clk  : in  std_logic;   -- reloj\n"
      "    Addr : in  std_logic_vector(17-1 downto 0);\n"
      "    Dout : out std_logic_vector(7 downto 0)  \n"
      "  );\n"
      "  end ROMVERDE8b_logo;\n"
      "\n\n"
      "  architecture BEHAVIORAL of ROMVERDE8b_logo is\n"
      "  signal Addr_int  : natural range 0 to 2**17-1;\n"
      "  type memostruct is array (natural range<>) of "
      "std_logic_vector(7 downto 0);\n"
      "  constant PxlImg : memostruct := (\n";
  EXPECT_EQ(prologue(green8, 240, 320, 17, "logo"), expected);
  EXPECT_EQ(epilogue(green8),
            "        );\n\n"
            "begin\n\n"
            "  Addr_int <= TO_INTEGER(unsigned(Addr));\n\n"
            "  P_ROM: process (Clk)\n"
            "  begin\n"
            "    if Clk'event and Clk='1' then\n"
            "      Dout <= PxlImg(Addr_int);\n"
            "    end if;\n"
            "  end process;\n\n"
            "end BEHAVIORAL;\n\n");
}

// Splits text into lines, each with its line end.
std::vector<std::string> linesof(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

TEST(Writer, EachVariantDiffersOnlyInBannerColourAndEntity) {
  for (int key = gray1; key <= blue8; ++key) {
    const RomVariant& v = romvariants[key];
    auto got = linesof(prologue(VariantKey(key), 2, 2, 1, "x"));
    VariantKey same = v.wordkind == WordKind::row ? gray1 : gray8;
    auto ref = linesof(prologue(same, 2, 2, 1, "x"));
    ASSERT_EQ(got.size(), ref.size()) << v.key;
    ASSERT_STREQ(v.key, romnames[key].key);
    const std::string entity = std::string(romnames[key].entityprefix) + "x";
    EXPECT_EQ(got[0], v.banner) << v.key;
    EXPECT_EQ(got[5], v.colorline) << v.key;
    EXPECT_EQ(got[22], "entity " + entity + " is\n") << v.key;
    EXPECT_EQ(got[28], "  end " + entity + ";\n") << v.key;
    EXPECT_EQ(got[31], "  architecture BEHAVIORAL of " + entity + " is\n")
        << v.key;
    for (size_t i = 0; i < got.size(); ++i) {
      if (i == 0 || i == 5 || i == 22 || i == 28 || i == 31) continue;
      EXPECT_EQ(got[i], ref[i]) << v.key << " line " << i + 1;
    }
    EXPECT_EQ(epilogue(VariantKey(key)), epilogue(same)) << v.key;
  }
}

TEST(Writer, SingleEntryTablesUseANamedAggregate) {
  struct Case {
    VariantKey key;
    int32_t rows, columns;
    const char* open;
  } cases[] = {
      {gray1, 1, 7, "  constant FilaImg : memostruct := (0 =>\n"},
      {gray1, 1, 0, "  constant FilaImg : memostruct := (0 =>\n"},
      {blue1, 1, 3, "  constant FilaImg : memostruct := (0 =>\n"},
      {gray1, 2, 1, "  constant FilaImg : memostruct := (\n"},
      {gray8, 1, 1, "  constant PxlImg : memostruct := (0 =>\n"},
      {red8, 1, 1, "  constant PxlImg : memostruct := (0 =>\n"},
      {gray8, 1, 2, "  constant PxlImg : memostruct := (\n"},
      {gray8, 2, 1, "  constant PxlImg : memostruct := (\n"},
      {gray8, 0, 1, "  constant PxlImg : memostruct := (\n"},
      // No pixels at all, although the product of the counts is one.
      {gray8, -1, -1, "  constant PxlImg : memostruct := (\n"},
  };
  for (const Case& c : cases) {
    auto lines = linesof(prologue(c.key, c.rows, c.columns, 0, "x"));
    EXPECT_EQ(lines.back(), c.open) << c.rows << " x " << c.columns;
  }
}

TEST(Writer, NegativeCountsAndWidthsArePrintedWithTheirSign) {
  auto lines = linesof(prologue(gray1, -2, -3, INT32_MIN, "x"));
  EXPECT_EQ(lines[3], "--- Filas    : -2 \n");
  EXPECT_EQ(lines[4], "--- Columnas : -3 \n");
  EXPECT_EQ(lines[25],
            "    Addr : in  std_logic_vector(-2147483648-1 downto 0);\n");
  EXPECT_EQ(lines[26], "    Dout : out std_logic_vector(-3-1 downto 0) \n");
}

TEST(Writer, BaseNameIsCopiedVerbatim) {
  const char base[] = "a%sb-c d/e\xe9";
  auto lines = linesof(prologue(gray8, 1, 2, 1, base));
  EXPECT_EQ(lines[22], std::string("entity ROM8b_") + base + " is\n");
  EXPECT_EQ(patternfill("rom8b_%s.vhd", base),
            std::string("rom8b_") + base + ".vhd");
}

TEST(Writer, RowEntries) {
  MemFile m;
  rowopen(m.stream);
  for (int s : {200, 10, 130, 127, 128}) rowbit(m.stream, uint8_t(s));
  rowclose(m.stream, false);
  rowopen(m.stream);
  rowclose(m.stream, true);
  EXPECT_EQ(memtext(m), "       \"10101\",\n       \"\"\n");
}

TEST(Writer, RowBitIsTheMostSignificantBitCharacter) {
  for (int s = 0; s < 256; ++s) {
    char bits[8];
    int2bin(s, bits);
    MemFile m;
    rowbit(m.stream, uint8_t(s));
    ASSERT_EQ(memtext(m), std::string(1, bits[7])) << s;
  }
}

TEST(Writer, PixelEntriesSpellEverySampleMostSignificantBitFirst) {
  for (int s = 0; s < 256; ++s) {
    char bits[8];
    int2bin(s, bits);
    std::string msbfirst(bits, 8);
    msbfirst.assign(msbfirst.rbegin(), msbfirst.rend());
    for (bool last : {false, true}) {
      MemFile m;
      pxlentry(m.stream, uint8_t(s), last);
      ASSERT_EQ(memtext(m), "       \"" + msbfirst + (last ? "\"\n" : "\",\n"))
          << s;
    }
  }
}

}  // namespace
