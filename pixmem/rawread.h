// What pixmem's whole-file modes share: a picture's side from the command
// line, and a raw file read whole at the size the picture calls for.
#ifndef PIXROM_PIXMEM_RAWREAD_H_
#define PIXROM_PIXMEM_RAWREAD_H_

#include <cstdint>
#include <string>
#include <vector>

/// A count in plain decimal digits from 1 to 65535, the largest side
/// pixraw reads; 0 otherwise.
int32_t sidecount(const char* text);

/// A whole file of exactly `want` bytes, or a message and false; the
/// message names the picture as COLUMNS x ROWS in mode `modekey`. A longer
/// file is read to its end, to say how long it is.
bool readexact(const std::string& name, size_t want,
               std::vector<unsigned char>& data, const char* modekey,
               int columns, int rows);

#endif  // PIXROM_PIXMEM_RAWREAD_H_
