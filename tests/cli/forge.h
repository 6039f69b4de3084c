// Pictures written byte by byte for the tests of pixraw and of its Windows
// build: PNG chunks, whole PNG and BMP files, and ImageMagick, the
// reference that reads and writes the rest.
#ifndef PIXROM_TESTS_CLI_FORGE_H_
#define PIXROM_TESTS_CLI_FORGE_H_

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "harness.h"

/// Unsigned numbers as PNG and JPEG store them, and as BMP, GIF and RIFF do.
inline std::string be32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string le16(uint32_t v) {
  return std::string{char(v), char(v >> 8)};
}
inline std::string le24(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16)};
}
inline std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }

/// zlib's CRC-32 of the bytes, PNG's.
inline uint32_t crc(const std::string& bytes) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                        static_cast<uInt>(bytes.size())));
}

/// A PNG chunk with its length and CRC.
inline std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  return be32(uint32_t(data.size())) + body + be32(crc(body));
}

inline std::string ihdr(uint32_t columns, uint32_t rows, int depth, int type) {
  return chunk("IHDR", be32(columns) + be32(rows) + char(depth) + char(type) +
                           std::string(3, '\0'));
}

/// A whole PNG whose rows (filter byte included) are `scanlines`,
/// compressed at `level`, with `extra` chunks before the image data and
/// `cut` bytes taken off the end of the zlib stream.
inline std::string png(const std::string& header, const std::string& scanlines,
                       const std::string& extra = "", int level = 1,
                       size_t cut = 0) {
  uLongf size = compressBound(uLong(scanlines.size()));
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&z[0]), &size,
            reinterpret_cast<const Bytef*>(scanlines.data()),
            uLong(scanlines.size()), level);
  z.resize(size - cut);
  return "\x89PNG\r\n\x1a\n" + header + extra + chunk("IDAT", z) +
         chunk("IEND", "");
}

/// Every row of a grey picture given as its samples, each with filter 0.
inline std::string scanlines(const std::string& samples, size_t rowbytes) {
  std::string out;
  for (size_t at = 0; at < samples.size(); at += rowbytes) {
    out += '\0' + samples.substr(at, rowbytes);
  }
  return out;
}

/// A BMP of 24-bit pixels, or of other bits and compression in its header
/// alone: the 14-byte file header and the 40-byte BITMAPINFOHEADER, then
/// the rows as given. A negative height stores the rows top-down.
inline std::string bmp(int32_t columns, int32_t rows, const std::string& pixels,
                       uint16_t bits = 24, uint32_t compression = 0) {
  const std::string info = le32(40) + le32(uint32_t(columns)) +
                           le32(uint32_t(rows)) + le16(1) + le16(bits) +
                           le32(compression) + std::string(20, '\0');
  return "BM" + le32(uint32_t(54 + pixels.size())) + le32(0) + le32(54) + info +
         pixels;
}

/// A binary PNM: magic 5 for grey samples, 6 for RGB ones, after the
/// plainest header of that kind.
inline std::string pnm(int magic, int columns, int rows,
                       const std::string& samples, int maxval = 255) {
  return "P" + std::to_string(magic) + "\n" + std::to_string(columns) + " " +
         std::to_string(rows) + "\n" + std::to_string(maxval) + "\n" + samples;
}

/// ImageMagick itself: /usr/bin/convert is Debian's, and a convert found
/// first on PATH may be some other program of that name.
inline std::string imagemagick() {
  if (access("/usr/bin/convert", X_OK) == 0) return "/usr/bin/convert";
  return findprogram("magick");
}

#define SKIP_WITHOUT_IMAGEMAGICK()    \
  SKIP_UNLESS(!imagemagick().empty(), \
              "ImageMagick (/usr/bin/convert or magick) is missing")

/// The file an ImageMagick command line writes: its last word, after the
/// options and the input, without the format that may lead it ("PNG8:").
inline std::string imoutput(const std::string& options) {
  const std::string word = options.substr(options.rfind(' ') + 1);
  return word.substr(word.find(':') + 1);
}

#endif  // PIXROM_TESTS_CLI_FORGE_H_
