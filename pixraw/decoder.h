// The decoders: each reads its format from an Input and hands out the
// picture a row at a time, top to bottom, as 8-bit samples, so that no
// decoder holds more of the picture than its format makes it keep.
#ifndef PIXROM_PIXRAW_DECODER_H_
#define PIXROM_PIXRAW_DECODER_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "input.h"

/// Largest number of columns or rows a picture that is read may have; the
/// raw file's own cap (maxside, in picture.h) is smaller, and --tamano
/// brings a larger picture within it.
constexpr int maxinputside = 65535;

/// Most bytes the decoding of one picture may take for itself (the whole
/// picture that WebP, a progressive JPEG or a turned photo need, the file
/// that WebP reads whole): a header may declare anything, and what it
/// declares is checked against this before anything is allocated.
constexpr int64_t decodebudget = int64_t{384} << 20;

/// The fewest bytes of data a pixel may take, at each coder's best: a file
/// whose data is smaller than its pixels over these is cut short. Deflate
/// makes at most 1032 bytes of 2 bits; every block of a Huffman-coded
/// JPEG's full-size component takes a bit at least, so no such file holds
/// more than 512 pixels a byte; an LZW code takes two bits at the least
/// and stands for 4096 pixels at the most.
constexpr int64_t deflateratio = 1032;
constexpr int64_t huffmanratio = 512;
constexpr int64_t lzwratio = 4 * 4096;

/// The most a PNG chunk besides the image data may take, inflated.
constexpr int64_t pngchunklimit = int64_t{2} << 20;

/// The samples a pixel of each PNG colour type has; 0 for the types that
/// do not exist.
constexpr int pngchannels[7] = {1, 0, 3, 1, 2, 0, 4};

/// An unsigned number of n bytes, least or most significant first.
uint32_t le(const uint8_t* b, int n);
uint32_t be(const uint8_t* b, int n);

/// 16-bit samples in host order rounded to 8 bits, as pamdepth 255 rounds.
void narrow(const std::vector<uint8_t>& from, uint8_t* to, size_t samples);

enum class PictureError {
  none,
  notimage,     // no format pixraw knows
  unsupported,  // a known format, in a variant pixraw does not read
  empty,        // no pixels
  toolarge,     // past maxinputside
  corrupt,      // damaged or truncated
  nomemory,
  spill,   // the temporary file of an interlaced picture failed
  budget,  // decoding it would take more than decodebudget
  chunk,   // a PNG chunk besides the image, inflated, past its limit
};

struct Decoder {
  int columns = 0, rows = 0;
  int channels = 0;                   // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  bool animated = false;              // more frames follow the one decoded
  const char* unsupported = nullptr;  // in words, what a refused file is
  char kind[48] = {};                 // room for such words made here
  int64_t need = 0;                   // bytes asked for past decodebudget
  int64_t held = 0;     // the most the budget granted it, all kept to the end
  int orientation = 1;  // EXIF's: 1 as stored, 2 to 8 turned
  Input* in = nullptr;
  void* state = nullptr;
  /// The next row, columns x channels samples.
  PictureError (*row)(Decoder& d, uint8_t* out) = nullptr;
  /// After the last row: reads and checks the rest of the file.
  PictureError (*finish)(Decoder& d) = nullptr;
  void (*free)(Decoder& d) = nullptr;
};

/// Tells the format from the file's first bytes and opens its decoder,
/// which reads the header; the file's size is checked against what the
/// header declares before any pixel is decoded.
PictureError decoderopen(Decoder& d, Input& in);
void decoderfree(Decoder& d);

/// Whether the decoding may allocate `bytes` more, past the `held` it
/// already has; records what it would need when not, and what it then
/// holds when so.
PictureError withinbudget(Decoder& d, int64_t bytes, int64_t held = 0);

/// Both sides within maxinputside.
PictureError withincap(const Decoder& d);

/// The orientation tag of an EXIF block (a TIFF header and its first
/// directory), 1 when it has none or it is damaged.
int exiforientation(const uint8_t* tiff, size_t n);

/// The formats, each opened on an Input whose first bytes are its own.
PictureError pnmopen(Decoder& d);
PictureError bmpopen(Decoder& d);
PictureError pngopen(Decoder& d);
PictureError jpegopen(Decoder& d);
PictureError gifopen(Decoder& d);
PictureError webpopen(Decoder& d);

/// Rows of a picture whose format gives them out of order (interlaced),
/// kept in a temporary file rather than in memory: in TMPDIR, or /tmp
/// when it is not set, removed from its folder as soon as it is made.
struct Spill {
  std::FILE* file = nullptr;
  size_t rowbytes = 0;
};

/// Most bytes the temporary files of one run may take together: a header
/// may declare 65535 x 65535 pixels in a file of a few hundred bytes.
constexpr int64_t spillbudget = int64_t{2048} << 20;

/// Why the last spill failed: past spillbudget (the bytes it would have
/// needed), or the system's errno (0 when unknown).
struct SpillFailure {
  int64_t need = 0;
  int error = 0;
};
const SpillFailure& spillfailure();

/// A spill for `rows` rows, refused up front when they would take the
/// run's temporary files past spillbudget.
bool spillopen(Spill& s, size_t rowbytes, int rows);
bool spillput(Spill& s, int row, const uint8_t* bytes);
bool spillget(Spill& s, int row, uint8_t* bytes);
void spillclose(Spill& s);

#endif  // PIXROM_PIXRAW_DECODER_H_
