#include "writer.h"

#include "credit.h"

namespace {

// The lines that follow from the word kind. The pixel forms have no
// conversion; the row forms take the column count.
struct WordLines {
  const char* doutcomment;
  const char* doutport;
  const char* arraytype;
  const char* tableopen;  // without its line end
  const char* read;
};

const WordLines rowlines = {
    "--    Dout :  dato de %d bits de la direccion Addr (un ciclo despues)\n",
    "    Dout : out std_logic_vector(%i-1 downto 0) \n",
    "  type memostruct is array (natural range<>) of "
    "std_logic_vector(%i-1 downto 0);\n",
    "  constant FilaImg : memostruct := (",
    "      Dout <= FilaImg(Addr_int);\n",
};

const WordLines pixellines = {
    "--    Dout :  dato de 8 bits de la direccion Addr (un ciclo despues)\n",
    "    Dout : out std_logic_vector(7 downto 0)  \n",
    "  type memostruct is array (natural range<>) of "
    "std_logic_vector(7 downto 0);\n",
    "  constant PxlImg : memostruct := (",
    "      Dout <= PxlImg(Addr_int);\n",
};

const WordLines& wordlines(const RomVariant& variant) {
  return variant.wordkind == WordKind::row ? rowlines : pixellines;
}

// VHDL reads a one-element positional aggregate as a parenthesised
// expression, which no tool accepts as an array; a table of exactly one
// entry therefore needs the named form.
bool singleentry(const RomVariant& variant, int32_t rows, int32_t columns) {
  if (variant.wordkind == WordKind::row) return rows == 1;
  return rows == 1 && columns == 1;
}

void header(FILE* out, const RomVariant& variant, int32_t rows,
            int32_t columns) {
  std::fputs(variant.banner, out);
  std::fputs("------- ", out);
  std::fputs(pixromcredit, out);
  std::fputs(" -----\n", out);
  std::fputs("--------Datos de la imagen -------------------------------\n",
             out);
  std::fprintf(out, "--- Filas    : %d \n", static_cast<int>(rows));
  std::fprintf(out, "--- Columnas : %d \n", static_cast<int>(columns));
  std::fputs(variant.colorline, out);
  std::fputs("\n\n\n", out);
}

void portcomments(FILE* out, const RomVariant& variant, int32_t columns) {
  std::fputs("------ Puertos -------------------------------------------\n",
             out);
  std::fputs("-- Entradas ----------------------------------------------\n",
             out);
  std::fputs("--    Clk  :  senal de reloj\n", out);
  std::fputs("--    Addr :  direccion de la memoria\n", out);
  std::fputs("-- Salidas  ----------------------------------------------\n",
             out);
  std::fprintf(out, wordlines(variant).doutcomment, static_cast<int>(columns));
  std::fputs("\n\n", out);
  std::fputs("library IEEE;\n", out);
  std::fputs("  use IEEE.STD_LOGIC_1164.ALL;\n", out);
  std::fputs("  use IEEE.NUMERIC_STD.ALL;\n", out);
  std::fputs("\n\n", out);
}

void entity(FILE* out, const RomVariant& variant, int32_t columns,
            int32_t width, const std::string& name) {
  std::fprintf(out, "entity %s is\n", name.c_str());
  std::fputs("  port (\n", out);
  std::fputs("    Clk  : in  std_logic;   -- reloj\n", out);
  std::fprintf(out, "    Addr : in  std_logic_vector(%i-1 downto 0);\n",
               static_cast<int>(width));
  std::fprintf(out, wordlines(variant).doutport, static_cast<int>(columns));
  std::fputs("  );\n", out);
  std::fprintf(out, "  end %s;\n", name.c_str());
  std::fputs("\n\n", out);
}

}  // namespace

void romprologue(FILE* out, const RomVariant& variant, int32_t rows,
                 int32_t columns, int32_t width, const char* base) {
  const std::string name = patternfill(variant.entitypattern, base);
  header(out, variant, rows, columns);
  portcomments(out, variant, columns);
  entity(out, variant, columns, width, name);
  std::fprintf(out, "  architecture BEHAVIORAL of %s is\n", name.c_str());
  std::fprintf(out, "  signal Addr_int  : natural range 0 to 2**%i-1;\n",
               static_cast<int>(width));
  std::fprintf(out, wordlines(variant).arraytype, static_cast<int>(columns));
  std::fputs(wordlines(variant).tableopen, out);
  std::fputs(singleentry(variant, rows, columns) ? "0 =>\n" : "\n", out);
}

void romepilogue(FILE* out, const RomVariant& variant) {
  std::fputs("        );\n\n", out);
  std::fputs("begin\n\n", out);
  std::fputs("  Addr_int <= TO_INTEGER(unsigned(Addr));\n\n", out);
  std::fputs("  P_ROM: process (Clk)\n", out);
  std::fputs("  begin\n", out);
  std::fputs("    if Clk'event and Clk='1' then\n", out);
  std::fputs(wordlines(variant).read, out);
  std::fputs("    end if;\n", out);
  std::fputs("  end process;\n\n", out);
  std::fputs("end BEHAVIORAL;\n\n", out);
}
