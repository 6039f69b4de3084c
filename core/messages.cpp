#include "messages.h"

// clang-format off
const char* const usagelines[13] = {
    "Uso: %s NumBits NumeroDeColumnas NumeroDeFilas NombreFicheroRaw \n",
    " Argumentos: \n",
    "      -NumBits: \n",
    "          1: si quieres una ROM de una imagen binaria en blanco y negro,\n",
    "             1 bit por pixel\n",
    "          8: si quieres una ROM de una imagen en escala de grises\n",
    "             8 bits por pixel\n",
    "      -NumeroDeColumnas: \n",
    "           El numero de columnas de la imagen\n",
    "      -NumeroDeFilas: \n",
    "           El numero de filas de la imagen\n",
    "      -NombreFicheroRaw: \n",
    "           El nombre del fichero raw (sin extension)\n",
};
// clang-format on

const char* const pixrawusage[] = {
    "Uso: pixraw [opciones] IMAGEN\n",
    " Convierte una imagen PNG, BMP, JPEG, GIF, TGA o PNM en el fichero raw\n",
    " que leen pixmono y pixeltriad, y dice la orden que sigue.\n",
    " Opciones:\n",
    "   -c, --color           tres muestras por pixel (rojo, verde, azul),\n",
    "                         para pixeltriad; sin ella, una muestra de gris\n",
    "                         por pixel, para pixmono\n",
    "   -t, --tamano COLxFIL  cambia el tamano (promedio de areas)\n",
    "   -d, --difuminado      difumina a 0 y 255 (Floyd-Steinberg), para\n",
    "                         las ROMs de 1 bit por pixel\n",
    "   -o, --salida NOMBRE   escribe NOMBRE.raw; por defecto NOMBRE es el\n",
    "                         nombre de la imagen sin carpeta ni extension\n",
    "   -h, --help            muestra esta ayuda\n",
    "   -V, --version         muestra la version\n",
    nullptr,
};
