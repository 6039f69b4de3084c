/*
 * Prints the whole usage text to standard output in three parts, one for each form of the command
 * line: the plain memory file, bin and vga. Fixed paragraphs alternate with loops over the tables
 * of formats, modes and shapes, so a row added to a table and counted there shows up here with no
 * change. It returns nothing; the callers choose the exit status afterwards.
 */
#include "memtexts.h"

#include <cstdio>

#include "binimage.h"
#include "formats.h"
#include "modes.h"
#include "vgawords.h"

void printmemusage(const char* name) {
  std::printf("Uso: %s FORMATO MODO COLUMNAS FILAS NOMBRE\n", name);
  // Paragraphs with nothing to fill in go through fputs, which adds no newline and would print a
  // percent sign as it is; those that name the program need printf, where one must be doubled.
  std::fputs(
      " Escribe la imagen NOMBRE.raw en un fichero de memoria: una palabra\n"
      " por direccion, fila a fila y de izquierda a derecha, desde la 0.\n"
      " FORMATO:\n",
      stdout);
  for (int i = 0; i < memformatcount; ++i) {
    const MemFormat& f = memformats[i];
    // The key is padded on the right to seven columns to line the descriptions up; a longer key is
    // not cut, it only pushes its own line out of step.
    std::printf("   %-7s %s (%s)\n", f.key, f.usage, f.extension);
  }
  std::fputs(
      " MODO (1 y 8 leen una muestra de gris por pixel; rgb, rojo, verde y\n"
      " azul; cada color da sus bits altos, el rojo arriba):\n",
      stdout);
  for (int i = 0; i < memmodecount; ++i) {
    const MemMode& m = memmodes[i];
    std::printf("   %-7s %s\n", m.key, m.sampletext);
  }
  std::fputs(
      " COLUMNAS, FILAS: el tamano de la imagen, de 1 a 65535; el fichero\n"
      " raw tiene justo esas muestras\n"
      " NOMBRE: el fichero raw sin la extension .raw; se escribe\n"
      " rom1b_NOMBRE.mem, rom8b_NOMBRE.coe, romrgb444_NOMBRE.mif, ...\n",
      stdout);
  std::printf(
      "O bien: %s bin MODO COLUMNAS FILAS NOMBRE\n"
      " Escribe NOMBRE.bin, la imagen que vga_flash lee de la flash en 1 MiB\n"
      " (grabarla: iceprog -o 1M NOMBRE.bin). MODO:\n",
      name);
  for (int i = 0; i < binmodecount; ++i) {
    const BinMode& m = binmodes[i];
    std::printf("   %-8s %s, hasta %d x %d\n", m.key, m.text, m.maxcolumns,
                m.maxrows);
  }
  std::fputs(
      " Los modos paleta leen NOMBRE.raw (un indice por pixel) y\n"
      " NOMBRE_paleta.raw, como los escribe pixraw --paleta N\n",
      stdout);
  std::printf(
      "O bien: %s vga FORMA MODO COLUMNAS FILAS IMAGEN.raw MEMORIA...\n"
      " Escribe las palabras de cada memoria de un diseno de examples/vga,\n"
      " MEMORIA como NOMBRE:ANCHO:PROFUNDIDAD:PALABRAS:ORDEN (directo o\n"
      " inverso), en la forma que lee la herramienta. FORMA:\n",
      name);
  for (int i = 0; i < vgashapecount; ++i) {
    std::printf("   %-9s %s\n", vgashapes[i].key, vgashapes[i].text);
  }
  std::fputs(" MODO:\n", stdout);
  for (int i = 0; i < vgamodecount; ++i) {
    std::printf("   %-9s %s\n", vgamodes[i].key, vgamodes[i].text);
  }
}
