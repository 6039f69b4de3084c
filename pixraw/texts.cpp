#include "texts.h"

const char* const rawusage[] = {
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
    "   --formato=clave       en vez del texto, una linea clave=valor por\n",
    "                         dato: columnas, filas, raw (el fichero\n",
    "                         escrito), nombre (el de las ROMs) y orden\n",
    "                         (la orden que sigue); --formato=texto es el\n",
    "                         texto de siempre\n",
    "   -h, --help            muestra esta ayuda\n",
    "   -V, --version         muestra la version\n",
    nullptr,
};
