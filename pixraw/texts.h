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

constexpr char msgthreshold[] =
    "Error: umbral no valido: %s (se espera un numero de 1 a 255)\n";
constexpr char msgfolder[] =
    "Error: el nombre %s lleva carpeta: ejecuta pixraw y las herramientas de "
    "ROM dentro de esa carpeta\n";
constexpr char msgnotpicture[] =
    "Error: el fichero %s no es una imagen PNG, JPEG, GIF, WebP, BMP o PNM\n";
constexpr char msgunsupported[] = "Error: pixraw no lee la imagen %s: es %s\n";
constexpr char msgbig[] =
    "Error: la imagen %s pasa del maximo de %dx%d pixeles%s\n";
constexpr char msgbighint[] = "; reducela con --tamano";
constexpr char msgnomemory[] = "Error: no hay memoria para la imagen %s\n";
constexpr char msgspill[] =
    "Error: no se puede escribir el fichero temporal de la imagen "
    "entrelazada %s\n";
constexpr char msgsame[] =
    "Error: el fichero raw %s seria la propia imagen; elige otro nombre con "
    "-o\n";
constexpr char msgrenamed[] =
    "Aviso: %s no vale como nombre en VHDL; el nombre es %s\n";
constexpr char msgframes[] =
    "Aviso: la imagen %s tiene varios fotogramas; se usa el primero\n";
constexpr char msgonecolour[] =
    "Aviso: con 1 bit por pixel la imagen sale toda %s; prueba --difuminado "
    "o --umbral N\n";

#endif  // PIXROM_PIXRAW_TEXTS_H_
