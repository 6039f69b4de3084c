// pixmem's own texts; the file errors it shares with the ROM tools are in
// messages.h.
#ifndef PIXROM_PIXMEM_MEMTEXTS_H_
#define PIXROM_PIXMEM_MEMTEXTS_H_

/// Prints the usage text, its formats and modes from their tables.
void printmemusage(const char* name);

// The texts are printf formats: their conversions fix the number, type and order of the arguments,
// so a change here must be matched at the calls.
constexpr char msgmemformat[] = "Error: formato no valido: %s\n";
constexpr char msgmemmode[] = "Error: modo no valido: %s\n";
// The first %s takes the Spanish plural of the side, columnas or filas, the second the argument as
// typed.
constexpr char msgmemcount[] =
    "Error: numero de %s no valido: %s (se espera de 1 a %d)\n";
// readexact and writeout both print this, with the size found first and the size needed last. %lld
// takes a long long, so callers cast their fixed-width counts.
constexpr char msgrawsize[] =
    "Error: el fichero %s tiene %lld bytes y la imagen de %d x %d en modo "
    "%s necesita %lld\n";
constexpr char msghexlarge[] =
    "Error: la memoria ocupa %lld bytes y Intel HEX no pasa de 4 GiB\n";
// The name shown carries the mode's prefix: base a-b in mode 8 is reported as rom8b_a-b.
constexpr char msgmodule[] =
    "Error: %s no vale como nombre de modulo de Verilog: usa letras, cifras "
    "y _\n";
constexpr char msgmemdone[] =
    "Escrito %s: %lld palabras de %d bits, direcciones de %d bits\n";

// pixmem bin's own.
constexpr char msgbinmode[] =
    "Error: modo no valido para bin: %s (1, paleta4, paleta16 o rgb444)\n";
constexpr char msgbinsize[] =
    "Error: la imagen de %d x %d no cabe en el modo %s de bin, que muestra "
    "hasta %d x %d\n";
constexpr char msgbinindex[] =
    "Error: el fichero %s tiene el indice %d en la columna %d, fila %d, y la "
    "paleta solo tiene %d colores\n";
constexpr char msgbindone[] =
    "Escrito %s: imagen de %d x %d a %d bits por pixel para la flash, %lld "
    "bytes; grabarla: iceprog -o 1M %s\n";

// pixmem vga's own.
constexpr char msgvgashape[] =
    "Error: forma no valida para vga: %s (icebram, updatemem o readmemb)\n";
constexpr char msgvgamode[] =
    "Error: modo no valido para vga: %s (mono, color o paleta)\n";
constexpr char msgvgacount[] =
    "Error: el modo %s de vga tiene a lo sumo %d memorias\n";
// One text for several refusals: a wrong number of fields, a bad name, width or depth, and a name
// given twice.
constexpr char msgvgamemory[] =
    "Error: memoria no valida: %s (se espera NOMBRE:ANCHO:PROFUNDIDAD:"
    "PALABRAS:ORDEN, con el ancho del modo y una profundidad de al menos "
    "las palabras)\n";
// The first number comes from the command line, the second from the picture's size.
constexpr char msgvgawords[] =
    "Error: la compilacion da %lld palabras a la memoria %s y la imagen "
    "tiene %lld\n";
constexpr char msgvgaorder[] =
    "Error: no se sabe en que orden lee el diseno la memoria %s\n";
// The count is the memory's depth when the shape is padded, its words otherwise.
constexpr char msgvgadone[] = "Escrito %s: %lld palabras de %d bits, para %s\n";

#endif  // PIXROM_PIXMEM_MEMTEXTS_H_
