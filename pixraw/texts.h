// pixraw's texts: its usage, messages and reports. The ones it shares with
// the ROM tools (the file errors) are in messages.h.
#ifndef PIXROM_PIXRAW_TEXTS_H_
#define PIXROM_PIXRAW_TEXTS_H_

/// The usage text, a line an entry, ended by a null; no conversions.
extern const char* const rawusage[];

// Most of the constants from here on are printf formats, whose arguments must agree in number,
// order and type. Being constexpr, each is private to the file that includes it, so many files can
// include this header without clashing definitions.
constexpr char pixrawversion[] = "pixraw (pixrom) %s\n";
constexpr char msgoption[] = "Error: opcion no valida: %s\n";
constexpr char msgnoimage[] = "Error: falta el nombre de la imagen\n";
constexpr char msgsize[] =
    "Error: tamano no valido: %s (se espera COLxFIL, por ejemplo 320x240, "
    "de 1 a %d)\n";
constexpr char msgcorrupt[] = "Error: la imagen %s esta danada o incompleta\n";
constexpr char msgempty[] = "Error: la imagen %s no tiene pixeles\n";
constexpr char msgpicture[] = "Imagen %s: %d columnas, %d filas\n";
// The count is a long long: an int64_t, which is a plain long on 64-bit Linux, needs a cast.
constexpr char msgwritten[] = "Escrito %s: %lld bytes, %s\n";
// The %c wants a character: '8' prints 8, while the number 8 would print a control code.
// msgpalettenext has a fixed 8 in that place.
constexpr char msgnext[] = "Siguiente paso:\n  %s %c %d %d %s\n";
/// pixmem's command for the same raw file, after the ROM tool's.
constexpr char msgnextmem[] =
    "o un fichero de memoria (mem, memb, coe, mif, hex, mi o v):\n  %s\n";
// Not a format but the start of a command; its last space lets the arguments follow directly.
constexpr char memtool[] = "pixmem mem ";
// The first %s follows "ROM" with no space, so its text brings its own or is empty. The word count
// is an int on the 1-bit line and a long long on the 8-bit one.
constexpr char msgbits[] =
    "Tamano de la ROM%s:\n"
    "  1 bit por pixel:  %lld bits (%d palabras de %d bits)\n"
    "  8 bits por pixel: %lld bits (%lld palabras de 8 bits)\n";

constexpr char msgformat[] =
    "Error: formato no valido: %s (se espera texto o clave)\n";

/// The facts of a successful run for scripts, one key a line.
constexpr char keycolumns[] = "columnas=%d\n";
// Scripts look for these names, and rawusage lists the six from columnas to orden_mem: a renamed
// key must change there too.
constexpr char keyrows[] = "filas=%d\n";
constexpr char keyraw[] = "raw=%s\n";
constexpr char keybase[] = "nombre=%s\n";
constexpr char keycommand[] = "orden=%s\n";
constexpr char keymemcommand[] = "orden_mem=%s\n";

// White starts at N, so 0 would turn every sample white and 256 would turn every one black. From 1
// to 255 both can come out: 1 leaves only 0 black, 255 leaves only 255 white.
constexpr char msgthreshold[] =
    "Error: umbral no valido: %s (se espera un numero de 1 a 255)\n";
constexpr char msglongname[] =
    "Error: el nombre %s es demasiado largo: pasa de %d letras, las que "
    "caben en los nombres de las ROM y ficheros de memoria que se hacen con "
    "el (usa -o NOMBRE)\n";
constexpr char msgfolder[] =
    "Error: el nombre %s lleva carpeta: ejecuta pixraw y las herramientas de "
    "ROM dentro de esa carpeta\n";
constexpr char msgnotpicture[] =
    "Error: el fichero %s no es una imagen PNG, JPEG, GIF, WebP, BMP o PNM\n";
constexpr char msgunsupported[] = "Error: pixraw no lee la imagen %s: es %s\n";
// The last %s is the place for msgbighint, or for an empty string where shrinking would not help.
// By the usage text, 20000 columns pass the plain limit of 16384 but not the 65535 allowed with
// --tamano.
constexpr char msgbig[] =
    "Error: la imagen %s pasa del maximo de %dx%d pixeles%s\n";
constexpr char msgbighint[] = "; reducela con --tamano";
constexpr char msgnomemory[] = "Error: no hay memoria para la imagen %s\n";
constexpr char msgspill[] =
    "Error: no se puede escribir el fichero temporal de la imagen "
    "entrelazada %s: %s\n";
constexpr char msgspillbudget[] =
    "Error: la imagen %s necesita %lld MiB de disco temporal para leerse, "
    "mas que los %lld MiB que pixraw se permite\n";
// Both figures are in MiB, while a decoder's need is counted in bytes. A need one byte over 384
// MiB, if rounded down, would read as 384 against 384.
constexpr char msgbudget[] =
    "Error: la imagen %s necesita %lld MiB de memoria para leerse, mas que "
    "los %lld MiB que pixraw se permite\n";
/// The file errors of messages.h with the system's reason after them.
constexpr char msgopenwhy[] = "Error al abrir el fichero %s: %s\n";
constexpr char msgditherkind[] =
    "Error: --difuminado=%s no vale: sin valor difumina a 1 bit, y "
    "--difuminado=444 a los 16 niveles por canal de una pantalla de 4 bits\n";
constexpr char msgscreenonebit[] =
    "Error: --difuminado=444 da muestras de 8 bits, y %s es de 1 bit por "
    "pixel\n";
constexpr char msgnopreview[] =
    "Error: esta version de pixraw no escribe la vista PNG (necesita "
    "libspng)\n";
constexpr char msgpreviewwritten[] =
    "Escrito %s: la vista de lo que muestra una pantalla VGA de 4 bits por "
    "canal\n";
constexpr char msgchunk[] =
    "Error: la imagen %s lleva un bloque aparte de la imagen (un texto, un "
    "perfil de color) que pasa de %d MiB, mas de lo que pixraw se permite\n";
constexpr char msgcreatewhy[] = "Error al crear el fichero %s: %s\n";
constexpr char msgwritewhy[] = "Error al escribir el fichero %s: %s\n";
constexpr char msgextra[] =
    "Error: sobra el argumento %s: pixraw convierte una sola imagen\n";
// EXIF orientations go from 1, as stored, to 8; those from 5 to 8 swap the sides, so that 640x480
// becomes 480x640.
constexpr char msgturned[] =
    "Aviso: la imagen %s lleva la orientacion EXIF %d: %s, como la muestran "
    "camaras y navegadores (--sin-girar la deja como esta guardada)\n";
constexpr char msgunturned[] =
    "Aviso: la imagen %s lleva la orientacion EXIF %d; se deja como esta "
    "guardada, sin girar\n";
// Seven arguments: the bits needed, the largest board and its bits, the suggested columns and
// rows, the smallest board and its bits.
constexpr char msgfit[] =
    "Aviso: %lld bits de ROM no caben en ninguna placa del proyecto (la "
    "mayor, %s, tiene %lld bits de RAM de bloques); con --tamano %dx%d caben "
    "en la menor, %s, de %lld bits\n";
// Written as COLxFIL, so a script can hand the value back to --tamano.
constexpr char keyfit[] = "tamano_sugerido=%dx%d\n";

/// The reason for an errno value, in words.
const char* reasonof(int error);

// Can happen without -o: a PNM stored as foto.raw has the default name foto, whose output is
// foto.raw again.
constexpr char msgsame[] =
    "Error: el fichero raw %s seria la propia imagen; elige otro nombre con "
    "-o\n";
constexpr char msgrenamed[] =
    "Aviso: %s no vale como nombre en VHDL; el nombre es %s\n";
constexpr char msgframes[] =
    "Aviso: la imagen %s tiene varios fotogramas; se usa el primero\n";
// The %s is a colour word in the feminine, to agree with "imagen".
constexpr char msgonecolor[] =
    "Aviso: con 1 bit por pixel la imagen sale toda %s; prueba --difuminado "
    "o --umbral N\n";

/// Indexed colour (--paleta N).
constexpr char msgcolors[] =
    "Error: numero de colores no valido: %s (se espera un numero de 2 a "
    "256)\n";
constexpr char msgpalettecolor[] =
    "Error: --paleta no se combina con -c (--color): con paleta, el fichero "
    "raw lleva un indice por pixel y el color va en la paleta\n";
// --difuminado does not belong in the %s, since with a palette it dithers onto the palette's
// colours.
constexpr char msgpaletteonebit[] =
    "Error: --paleta no se combina con %s, que es para 1 bit por pixel\n";
constexpr char msgstore[] =
    "Error: no se puede escribir el fichero temporal de la imagen %s: %s\n";
// Three bytes a colour, so 256 colours make 768 bytes and an int is enough.
constexpr char msgpalettewritten[] =
    "Escrito %s: %d bytes, %d colores de rojo, verde y azul\n";
constexpr char msgexactcolors[] = "Colores: %d, los de la imagen, tal cual\n";
// 4096 is 16 x 16 x 16, the 16 levels of each of three channels.
constexpr char msgchosencolors[] =
    "Colores: %d, elegidos entre los 4096 de una pantalla de 4 bits por "
    "canal\n";
// The palette goes to pixeltriad as a picture of N columns and one row, hence the fixed 1.
constexpr char msgpalettenext[] =
    "Siguiente paso:\n  pixmono 8 %d %d %s\n  pixeltriad 8 %d 1 %s\n";
// The bits that suffice depend on the colours: 16 need 4 of the 8, and 17 already need 5.
constexpr char msgpalettebits[] =
    "Tamano de las ROMs:\n"
    "  indices: %lld palabras de 8 bits, de las que bastan %d: %lld bits\n"
    "  paleta:  %d palabras de 8 bits por cada plano de color\n";
constexpr char keypalette[] = "paleta=%s\n";
constexpr char keycolors[] = "colores=%d\n";

#endif  // PIXROM_PIXRAW_TEXTS_H_
