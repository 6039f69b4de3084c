// Indexed colour: a histogram of a picture's colours gathered a row at a
// time, a palette of N colours chosen from it for a screen that shows the
// top 4 bits of each channel, and each pixel's index in that palette, with
// or without error diffusion (serpentine Sierra Lite) over the palette's
// colours.
#ifndef PIXROM_PIXRAW_QUANTISE_H_
#define PIXROM_PIXRAW_QUANTISE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// The sizes a palette may have: an index is one byte of the raw file.
constexpr int mincolors = 2;
constexpr int maxcolors = 256;

/// Bits of each channel that tell a histogram's bins apart.
constexpr int histogrambits = 5;
constexpr int histogrambins = 1 << (3 * histogrambits);

/// The pixels whose colours fall in one bin: how many, and the sums of
/// their red, green and blue, so that the bin's mean is exact.
struct Bin {
  uint64_t count = 0;
  uint64_t sum[3] = {0, 0, 0};
};

/// The same for the pixels counted lately: half the size, so that the bins
/// stay in the cache, and folded into the totals before a sum can overflow.
struct RecentBin {
  uint32_t count = 0;
  uint32_t sum[3] = {0, 0, 0};
};

/// A picture's colours: every pixel counted in its bin, and the exact
/// colours themselves while there are no more than maxcolours of them.
struct Histogram {
  std::vector<Bin> bins;
  std::vector<RecentBin> recent;
  uint32_t pending = 0;         // pixels in recent
  std::vector<uint32_t> slots;  // open addressing over 0xRRGGBB; ~0 empty
  std::vector<uint32_t> exact;  // the distinct colours, in order seen
  bool many = false;            // more than maxcolours distinct colours
  // Which of the 4096 colours a 4/4/4 screen shows are the nearest to
  // some pixel, and how many are.
  std::vector<uint8_t> shown;
  int shownused = 0;
  uint32_t last = ~uint32_t{0};  // the colour last looked up in slots
};

void histograminit(Histogram& h);

/// Counts `pixels` pixels of red, green and blue.
void histogramadd(Histogram& h, const uint8_t* rgb, size_t pixels);

/// N colours, each three samples. A picture of N colours or fewer keeps
/// them exactly; one whose pixels are nearest to N shown colours or fewer
/// gets those, every pixel its own nearest; any other gets colours that a
/// 4-bit channel shows as they are (multiples of 17). Entries past `used`
/// are black.
struct Palette {
  std::vector<uint8_t> rgb;  // 3 N samples
  int used = 0;              // distinct colours chosen
  bool exact = false;        // the picture's own colours
};

/// Chooses n colours (mincolours to maxcolours) for the histogram: the
/// same histogram always gives the same palette. The colours chosen run
/// from dark to light, so that the indices alone look like the picture in
/// grey; the unused black entries follow them.
Palette choosepalette(const Histogram& h, int n);

/// Turns rows of red, green and blue into rows of indices.
struct Mapper {
  std::vector<int> colors;  // the palette, three ints an entry
  int n = 0;
  bool dither = false;
  size_t width = 0;
  // Dithering's errors, 16 times each, for this row and the next; a slot
  // of margin on either side.
  std::vector<int> here, below;
  int row = 0;  // the next row's: odd rows run right to left
  // For each cube of 8 levels a side, made the first time a colour falls
  // in it: the one entry that can be nearest to a colour in it, or (top
  // bit set) where the entries of its 512 colours begin in table.
  std::vector<uint32_t> cubes;
  std::vector<uint8_t> table;
  // The entries that can be nearest in the cube being made, and each
  // entry's least squared distance to it.
  std::vector<uint8_t> candidates;
  std::vector<int> least;
};

void mapperinit(Mapper& m, const Palette& p, int columns, bool dither);

/// Each pixel of a row becomes the index of the nearest palette entry
/// (squared distance in red, green and blue; the lowest index on a tie),
/// after the errors of the pixels before it when dithering (serpentine:
/// the rows of one picture go through one mapper in order).
void maprow(Mapper& m, const uint8_t* rgb, uint8_t* index);

#endif  // PIXROM_PIXRAW_QUANTISE_H_
