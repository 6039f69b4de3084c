// pixmem's run: the command line checked, the raw file read and one memory
// file written through the set commit, so that a failure changes no file.
#ifndef PIXROM_PIXMEM_RUN_H_
#define PIXROM_PIXMEM_RUN_H_

#include <cstdint>

/// Runs `pixmem FORMATO MODO COLUMNAS FILAS NOMBRE` and returns the exit
/// status: 0 when the file is in place, 1 otherwise, each failure said on
/// standard output.
int32_t args2mem(int argc, char** argv);

#endif  // PIXROM_PIXMEM_RUN_H_
