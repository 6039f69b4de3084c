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
