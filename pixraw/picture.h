// The steps from a decoded row to a row of the raw file, each a row at a
// time: alpha over black, grey or colour, resizing, one bit.
#ifndef PIXROM_PIXRAW_PICTURE_H_
#define PIXROM_PIXRAW_PICTURE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// Largest number of columns or rows of a raw file: the ROM tools' tables
/// grow with it, and 16384 x 16384 is already past any FPGA's memory.
constexpr int maxside = 16384;

/// Composites any alpha over black and makes a row grey (1 channel,
/// Rec. 601 luma) or colour (3 channels, grey copied to each).
void torow(const uint8_t* in, int channels, int columns, int want,
           uint8_t* out);

/// For each new index, the old ones it covers and by how much; the weights
/// of each new index add up to one.
struct Span {
  int first;
  std::vector<double> weight;
};

/// Area-averaging resizing fed a row at a time: each new pixel is the mean
/// of the old ones it covers, weighted by how much of each it covers.
struct Resize {
  int channels = 0;
  std::vector<Span> columns, rows;
  std::vector<double> across;  // the last row fed, resampled across
  std::vector<double> sum;     // the new row being summed
  int next = 0;                // the new row being summed
  int added = -1;              // the old row last added into it
};

void resizeinit(Resize& r, int fromcolumns, int fromrows, int columns, int rows,
                int channels);

/// Takes the next old row, resampled across, for resizenext.
void resizefeed(Resize& r, const uint8_t* row);

/// After resizefeed of row j: true when a new row is complete in out; call
/// again until false, as one old row may complete several new ones.
bool resizenext(Resize& r, int j, uint8_t* out);

/// One bit a sample: at or past the threshold white (255), else black (0),
/// with Floyd-Steinberg error diffusion when dithering; inverted on ask.
/// Errors are kept in 65536ths of a level, whole numbers, so that each
/// pixel's depends on the last one's through integer steps alone.
struct OneBit {
  int threshold = 128;
  bool dither = false;
  bool invert = false;
  size_t width = 0, channels = 0;
  std::vector<int32_t> here, below;  // errors for this row and the next
};

void onebitinit(OneBit& b, int columns, int channels);
void onebitrow(OneBit& b, uint8_t* row);

#endif  // PIXROM_PIXRAW_PICTURE_H_
