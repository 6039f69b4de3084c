// pixraw's own texts, beside the ones it shares with the ROM tools in
// messages.h.
#ifndef PIXROM_PIXRAW_TEXTS_H_
#define PIXROM_PIXRAW_TEXTS_H_

/// The usage text, a line an entry, ended by a null; no conversions.
extern const char* const rawusage[];

constexpr char msgformat[] =
    "Error: formato no valido: %s (se espera texto o clave)\n";

/// The facts of a successful run for scripts, one key a line.
constexpr char keycolumns[] = "columnas=%d\n";
constexpr char keyrows[] = "filas=%d\n";
constexpr char keyraw[] = "raw=%s\n";
constexpr char keybase[] = "nombre=%s\n";
constexpr char keycommand[] = "orden=%s\n";

#endif  // PIXROM_PIXRAW_TEXTS_H_
