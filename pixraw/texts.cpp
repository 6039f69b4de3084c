/*
 * Holds pixraw's help in Spanish and puts system error numbers into Spanish words. The help is a
 * constant table to be walked from its first entry to the null, and the lookup gives a fixed
 * phrase or, for a number it does not list, one made on the spot. Nothing is printed here: the
 * phrase has no capital or newline, so that it fits at the end of a message such as msgopenwhy.
 * The words go without accents or tildes, which keeps them plain ASCII.
 */
#include "texts.h"

#include <cerrno>
#include <cstdio>

// A const array at namespace scope is private to its file unless it was declared extern before, so
// the include of texts.h is what lets other files link to this one. The limits in the text (16384,
// 65535, 384 MiB, 2048 MiB) are typed digits, tied to no constant: a changed limit has to be
// changed here too.
const char* const rawusage[] = {
    "Uso: pixraw [opciones] IMAGEN\n",
    " Convierte una imagen PNG, JPEG, GIF, WebP, BMP o PNM en el fichero raw\n",
    " que leen pixmono y pixeltriad, y dice la orden que sigue. Una imagen\n",
    " danada o incompleta se rechaza entera.\n",
    " Opciones:\n",
    "   -c, --color           tres muestras por pixel (rojo, verde, azul),\n",
    "                         para pixeltriad; sin ella, una muestra de gris\n",
    "                         por pixel, para pixmono\n",
    "   -t, --tamano COLxFIL  cambia el tamano (promedio de areas); el\n",
    "                         fichero raw tiene de 1 a 16384 columnas y\n",
    "                         filas, y la imagen hasta 65535 con --tamano\n",
    "   -d, --difuminado      1 bit por pixel: difumina a 0 y 255\n",
    "                         (Floyd-Steinberg)\n",
    "   --difuminado=444      difumina cada canal a los 16 niveles de una\n",
    "                         pantalla de 4 bits por canal (VGA 4/4/4), con\n",
    "                         un patron ordenado: lo plano queda plano\n",
    "   --umbral N            1 bit por pixel: blanco desde N (1 a 255, 128\n",
    "                         por defecto), negro por debajo\n",
    "   --invertir            1 bit por pixel, blanco y negro cambiados\n",
    "   --paleta N            color indexado: N colores (2 a 256), elegidos\n",
    "                         para una pantalla de 4 bits por canal;\n",
    "                         escribe NOMBRE.raw, un indice por pixel (para\n",
    "                         pixmono 8), y NOMBRE_paleta.raw, N colores de\n",
    "                         rojo, verde y azul (para pixeltriad 8 N 1);\n",
    "                         con --difuminado difumina sobre la paleta\n",
    "   -o, --salida NOMBRE   escribe NOMBRE.raw, sin carpeta; por defecto\n",
    "                         NOMBRE es el nombre de la imagen sin carpeta\n",
    "                         ni extension; pixraw lo deja en letras, cifras\n",
    "                         y _ sueltos, como lo quiere VHDL\n",
    "   --formato=clave       en vez del texto, una linea clave=valor por\n",
    "                         dato: columnas, filas, raw (el fichero\n",
    "                         escrito), nombre (el de las ROMs), orden\n",
    "                         (la orden que sigue) y orden_mem (la de\n",
    "                         pixmem); --formato=texto es el texto de\n",
    "                         siempre\n",
    "   --vista FICHERO.png   escribe tambien una PNG de lo que mostrara la\n",
    "                         pantalla (4 bits por canal, como los disenos\n",
    "                         VGA), con el mismo modo, tamano y difuminado\n",
    "   --sin-girar           deja la imagen como esta guardada, sin la\n",
    "                         orientacion que dice su EXIF (JPEG, PNG)\n",
    " Una imagen que para leerse necesite mas de 384 MiB de memoria (un\n",
    " WebP o un JPEG progresivo enormes, o una foto que girar) se rechaza.\n",
    " Lo que no cabe en memoria (una imagen entrelazada, las filas de\n",
    " --paleta) va a un fichero temporal en TMPDIR, o en /tmp; una imagen\n",
    " que necesite mas de 2048 MiB de ese disco se rechaza antes.\n",
    "   -h, --help            muestra esta ayuda\n",
    "   -V, --version         muestra la version\n",
    nullptr,
};

// Takes the number as an argument and does not read errno itself, so the caller must save errno
// before any call that could change it, such as closing the file that failed.
const char* reasonof(int error) {
  switch (error) {
    case ENOENT:
      return "no existe";
    case EACCES:
    case EPERM:
      return "no hay permiso";
    case EISDIR:
      return "es una carpeta";
    case EROFS:
      return "el sistema de ficheros es de solo lectura";
    case ENOTDIR:
      return "una parte del camino no es una carpeta";
    case ENAMETOOLONG:
      return "el nombre es demasiado largo";
#if defined(ELOOP)
    // The guard is needed because a case label must be a known constant: where errno.h lacks
    // ELOOP, this would not compile.
    case ELOOP:
      return "hay un bucle de enlaces simbolicos";
#endif
    case ENOSPC:
      return "no queda sitio en el disco";
    case EFBIG:
      return "pasa del tamano de fichero que se permite";
    case EMFILE:
    case ENFILE:
      return "hay demasiados ficheros abiertos";
    case EBUSY:
      return "el fichero esta ocupado";
    case EIO:
      return "error de entrada o salida del disco";
  }
  // Static, so that the pointer outlives the call. The next unlisted number overwrites it: print
  // or copy the phrase before asking for another.
  static char other[40];
  // The longest result, with a 32-bit int of 11 characters, takes 6 + 11 + 12 and the ending null,
  // 30 of the 40 bytes. An error of 0 is not listed either and gives "error 0 del sistema".
  std::snprintf(other, sizeof other, "error %d del sistema", error);
  return other;
}
