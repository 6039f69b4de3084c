// Pictures in memory and the steps from a decoded file to the samples of a
// raw file: alpha over black, grey or colour, resizing, dithering.
#ifndef PIXROM_PIXRAW_PICTURE_H_
#define PIXROM_PIXRAW_PICTURE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// Largest number of columns or rows a picture may have: it bounds the
/// memory a decoded file can take.
constexpr int maxside = 16384;

struct Picture {
  int columns = 0, rows = 0;
  int channels = 0;              // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  std::vector<uint8_t> samples;  // row-major, channels a pixel
};

enum class PictureError { none, notimage, empty, toolarge, corrupt };

/// The size a file's header claims; false when it is no picture stb reads.
bool pictureinfo(const unsigned char* data, size_t size, int& columns,
                 int& rows);

/// Decodes a PNG, BMP, JPEG, GIF, TGA or PNM file held in memory.
PictureError decodepicture(const unsigned char* data, size_t size,
                           Picture& out);

/// Composites any alpha over black and makes the picture grey (1 channel,
/// Rec. 601 luma) or colour (3 channels, grey copied to each).
void tochannels(Picture& p, int channels);

/// Resizes with an area-averaging filter: each new pixel is the mean of
/// the old ones it covers, weighted by how much of each it covers.
void resizearea(Picture& p, int columns, int rows);

/// Floyd-Steinberg error diffusion of every channel to 0 and 255.
void dither(Picture& p);

#endif  // PIXROM_PIXRAW_PICTURE_H_
