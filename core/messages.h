// Every text the tools print, in one place. Each "%s" takes a file name.
#ifndef PIXROM_CORE_MESSAGES_H_
#define PIXROM_CORE_MESSAGES_H_

/// The raw file of a base name, and its extension alone.
constexpr char rawpattern[] = "%s.raw";
constexpr char rawextension[] = ".raw";

/// The usage text; only its first line has a conversion: the invocation
/// name.
extern const char* const usagelines[13];

constexpr char msgmode[] = "Error: el primer argumento solo puede ser 1 u 8\n";

/// The open failure of a raw file, two lines; the second holds the one
/// Latin-1 byte of the tools' texts (0xF3, an o with an acute accent).
constexpr char msgrawopen[] = "Error al abrir el fichero %s\n";
constexpr char msgrawhint[] =
    "En la llamada a la funci\xf3n no pongas la extension .raw\n";

constexpr char msgcreate[] = "Error al crear el fichero %s\n";
constexpr char msgwrite[] = "Error al escribir el fichero %s\n";
constexpr char msgread[] = "Error al leer el fichero %s\n";
constexpr char msgmemory[] = "Error: no hay memoria suficiente\n";

/// Printed on standard error, the one place left when standard output
/// itself cannot be written.
constexpr char msgstdout[] = "Error al escribir en la salida estandar\n";

/// pixraw's texts, kept beside the ROM tools' so that they read alike.
constexpr char pixrawversion[] = "pixraw (pixrom) %s\n";
constexpr char msgoption[] = "Error: opcion no valida: %s\n";
constexpr char msgnoimage[] = "Error: falta el nombre de la imagen\n";
constexpr char msgsize[] =
    "Error: tamano no valido: %s (se espera COLxFIL, por ejemplo 320x240, "
    "de 1 a %d)\n";
constexpr char msgcorrupt[] = "Error: la imagen %s esta danada o incompleta\n";
constexpr char msgempty[] = "Error: la imagen %s no tiene pixeles\n";
constexpr char msgpicture[] = "Imagen %s: %d columnas, %d filas\n";
constexpr char msgwritten[] = "Escrito %s: %lld bytes, %s\n";
constexpr char msgnext[] = "Siguiente paso:\n  %s %c %d %d %s\n";
constexpr char msgbits[] =
    "Tamano de la ROM%s:\n"
    "  1 bit por pixel:  %lld bits (%d palabras de %d bits)\n"
    "  8 bits por pixel: %lld bits (%lld palabras de 8 bits)\n";

#endif  // PIXROM_CORE_MESSAGES_H_
