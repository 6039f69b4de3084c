/*
 * Writes the VHDL text that surrounds a ROM's table. romprologue emits everything up to the
 * opening parenthesis, the conversion loops then append the entries to the same block writer, and
 * romepilogue closes the table and adds the clocked read, so the calls must come in that order.
 * Wording that depends on the word kind comes from one of two WordLines rows. Nothing here returns
 * a status; finishplanes looks at the writer's failed flag instead.
 */
#include "writer.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "credit.h"

namespace {

// printf into the block writer, through writetext's line ends.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void writef(BlockWriter& out, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // Measuring the text uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // With 64 rows the "Filas" line measures 19 characters; the second call is given 20 bytes, the
  // last for the terminator that the string already reserves. A formatting error or an empty
  // result appends nothing.
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  writetext(out, text.c_str());
}

// The lines that follow from the word kind. The pixel forms have no
// conversion; the row forms take the column count.
struct WordLines {
  // The first three are formats for writef, which passes the column count each time; printf
  // ignores an argument that the pixel forms don't use. The last two go through writetext, where a
  // percent sign is plain text.
  const char* doutcomment;
  const char* doutport;
  const char* arraytype;
  const char* tableopen;  // without its line end
  // Must read the same constant that tableopen declares.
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
  // A row table has one entry per image row whatever its width: 1 row of 640 columns needs the
  // named form, while the same image as pixels has 640 entries and doesn't.
  if (variant.wordkind == WordKind::row) return rows == 1;
  return rows == 1 && columns == 1;
}

void header(BlockWriter& out, const RomVariant& variant, int32_t rows,
            int32_t columns) {
  // The banner has to bring its own line end, as the credit line follows it directly.
  writetext(out, variant.banner);
  writetext(out, "------- ");
  writetext(out, pixromcredit);
  writetext(out, " -----\n");
  writetext(out,
            "--------Datos de la imagen -------------------------------\n");
  writef(out, "--- Filas    : %d \n", static_cast<int>(rows));
  writef(out, "--- Columnas : %d \n", static_cast<int>(columns));
  writetext(out, variant.colorline);
  writetext(out, "\n\n\n");
}

void portcomments(BlockWriter& out, const RomVariant& variant,
                  int32_t columns) {
  writetext(out,
            "------ Puertos -------------------------------------------\n");
  writetext(out,
            "-- Entradas ----------------------------------------------\n");
  writetext(out, "--    Clk  :  senal de reloj\n");
  writetext(out, "--    Addr :  direccion de la memoria\n");
  writetext(out,
            "-- Salidas  ----------------------------------------------\n");
  writef(out, wordlines(variant).doutcomment, static_cast<int>(columns));
  writetext(out, "\n\n");
}

void libraryclauses(BlockWriter& out) {
  writetext(out, "library IEEE;\n");
  writetext(out, "  use IEEE.STD_LOGIC_1164.ALL;\n");
  writetext(out, "  use IEEE.NUMERIC_STD.ALL;\n");
  writetext(out, "\n\n");
}

void entity(BlockWriter& out, const RomVariant& variant, int32_t columns,
            int32_t width, const std::string& name) {
  writef(out, "entity %s is\n", name.c_str());
  writetext(out, "  port (\n");
  writetext(out, "    Clk  : in  std_logic;   -- reloj\n");
  writef(out, "    Addr : in  std_logic_vector(%i-1 downto 0);\n",
         static_cast<int>(width));
  writef(out, wordlines(variant).doutport, static_cast<int>(columns));
  writetext(out, "  );\n");
  writef(out, "  end %s;\n", name.c_str());
  writetext(out, "\n\n");
}

}  // namespace

void writetext(BlockWriter& out, const char* text) {
  for (;;) {
    const char* nl = std::strchr(text, '\n');
    // A one-byte line end needs no translation, so the whole text goes out in one put. Otherwise
    // "a\nb" becomes "a", the line end and "b".
    if (nl == nullptr || lineendlen == 1) {
      writerput(out, text, std::strlen(text));
      return;
    }
    writerput(out, text, static_cast<size_t>(nl - text));
    writerput(out, lineend, lineendlen);
    text = nl + 1;
  }
}

void romprologue(BlockWriter& out, const RomVariant& variant, int32_t rows,
                 int32_t columns, int32_t width, const char* base) {
  // Filled once, so that the entity, its end and the architecture carry the same name.
  const std::string name = patternfill(variant.entitypattern, base);
  header(out, variant, rows, columns);
  portcomments(out, variant, columns);
  libraryclauses(out);
  entity(out, variant, columns, width, name);
  writef(out, "  architecture BEHAVIORAL of %s is\n", name.c_str());
  // Takes the same width as the Addr port, so every address fits: width 10 gives 10 address bits
  // and the range 0 to 1023.
  writef(out, "  signal Addr_int  : natural range 0 to 2**%i-1;\n",
         static_cast<int>(width));
  writef(out, wordlines(variant).arraytype, static_cast<int>(columns));
  writetext(out, wordlines(variant).tableopen);
  // Index 0 is where a positional table over natural starts too, so the read process is the same
  // for both forms.
  writetext(out, singleentry(variant, rows, columns) ? "0 =>\n" : "\n");
}

void romepilogue(BlockWriter& out, const RomVariant& variant) {
  writetext(out, "        );\n\n");
  writetext(out, "begin\n\n");
  // This assignment stands outside the process, so only Dout waits for the clock edge.
  writetext(out, "  Addr_int <= TO_INTEGER(unsigned(Addr));\n\n");
  writetext(out, "  P_ROM: process (Clk)\n");
  writetext(out, "  begin\n");
  writetext(out, "    if Clk'event and Clk='1' then\n");
  writetext(out, wordlines(variant).read);
  writetext(out, "    end if;\n");
  writetext(out, "  end process;\n\n");
  writetext(out, "end BEHAVIORAL;\n\n");
}
