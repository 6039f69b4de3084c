// JPEG files made by libjpeg's own encoder, for the tests of pixraw's JPEG
// reader: the encoder nobody here wrote is the reference for what a valid
// file of each kind holds.
#ifndef PIXROM_TESTS_CLI_JPEGFORGE_H_
#define PIXROM_TESTS_CLI_JPEGFORGE_H_

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "forge.h"

/// A JPEG of 8-bit samples at quality 90: grey (1 channel), RGB (3) or
/// CMYK (4), Huffman or arithmetic coded, sequential or progressive.
inline std::string jpegof(const std::string& samples, int columns, int rows,
                          int channels = 1, bool arithmetic = false,
                          bool progressive = false) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = JDIMENSION(columns);
  info.image_height = JDIMENSION(rows);
  info.input_components = channels;
  info.in_color_space = channels == 1   ? JCS_GRAYSCALE
                        : channels == 4 ? JCS_CMYK
                                        : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.arith_code = arithmetic ? TRUE : FALSE;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(
        samples.data() + size_t(info.next_scanline) * columns * channels));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(bytes), size);
  free(bytes);
  return out;
}

// The first byte of a JPEG marker segment, and its frame header.
inline size_t marker(const std::string& jpeg, unsigned char code) {
  for (size_t at = 2; at + 4 <= jpeg.size();) {
    if (uint8_t(jpeg[at]) != 0xff) return std::string::npos;
    if (uint8_t(jpeg[at + 1]) == code) return at;
    at += 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]));
  }
  return std::string::npos;
}

inline size_t frame(const std::string& jpeg) {
  for (unsigned char c : {0xc0, 0xc1, 0xc2, 0xc9, 0xca}) {
    const size_t at = marker(jpeg, c);
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

// The frame header's marker, precision or size rewritten.
inline std::string reframed(std::string jpeg, int code, int precision,
                            int columns, int rows) {
  const size_t at = frame(jpeg);
  if (code >= 0) jpeg[at + 1] = char(code);
  if (precision >= 0) jpeg[at + 4] = char(precision);
  if (rows > 0) jpeg.replace(at + 5, 2, be32(uint32_t(rows)).substr(2));
  if (columns > 0) jpeg.replace(at + 7, 2, be32(uint32_t(columns)).substr(2));
  return jpeg;
}

// An APP1 segment of EXIF whose first directory holds the orientation
// alone, in either byte order, right after the start of the image.
inline std::string oriented(const std::string& jpeg, int orientation,
                            bool big) {
  auto w16 = [big](uint32_t v) { return big ? be32(v).substr(2) : le16(v); };
  auto w32 = [big](uint32_t v) { return big ? be32(v) : le32(v); };
  const std::string tiff = std::string(big ? "MM\0*" : "II*\0", 4) + w32(8) +
                           w16(1) + w16(0x0112) + w16(3) + w32(1) +
                           w16(uint32_t(orientation)) + w16(0) + w32(0);
  const std::string exif = std::string("Exif\0\0", 6) + tiff;
  return jpeg.substr(0, 2) + "\xff\xe1" +
         be32(uint32_t(exif.size() + 2)).substr(2) + exif + jpeg.substr(2);
}

#endif  // PIXROM_TESTS_CLI_JPEGFORGE_H_
