// The flash image that examples/vga/vga_flash.vhd streams to the screen:
// a 64-byte header (magic, layout version, bits a pixel, columns, rows,
// bytes a line, a palette of 16 RGB444 colours) and the picture's lines,
// top first, each packed most significant bit first. doc/vga-flash.md
// draws the layout.
#ifndef PIXROM_PIXMEM_BINIMAGE_H_
#define PIXROM_PIXMEM_BINIMAGE_H_

#include <cstdint>
#include <vector>

/// The layout's fixed numbers, as the design checks them.
constexpr unsigned char binmagic[4] = {'P', 'X', 'R', 'F'};
constexpr int binversion = 1;
constexpr int binheader = 64;

/// One way a picture becomes the image's pixels.
struct BinMode {
  const char* key;          // as written on the command line
  int bits;                 // a pixel: 1, 2, 4 or 12
  int colors;               // of the palette file; 0: none (grey or RGB)
  int planes;               // samples a pixel in the raw file
  int maxcolumns, maxrows;  // the largest picture the design shows
  const char* text;         // for the usage text
};

extern const BinMode binmodes[];
extern const int binmodecount;

/// The mode of that key, or null.
const BinMode* findbinmode(const char* key);

/// Bytes of one packed line.
int binstride(const BinMode& mode, int columns);

/// The whole image of a picture: raw holds its samples (an index a pixel
/// for a palette mode), palette its colours as red, green, blue triples.
/// Returns the first index that is past the palette, or -1.
int64_t binimage(const BinMode& mode, int columns, int rows,
                 const std::vector<unsigned char>& raw,
                 const std::vector<unsigned char>& palette,
                 std::vector<unsigned char>& image);

/// Runs `pixmem bin MODO COLUMNAS FILAS NOMBRE`; argv as main has it.
int32_t args2bin(int argc, char** argv);

#endif  // PIXROM_PIXMEM_BINIMAGE_H_
