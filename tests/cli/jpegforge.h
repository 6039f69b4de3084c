// JPEG files made by libjpeg's own encoder, for the tests of pixraw's JPEG
// reader: the encoder nobody here wrote is the reference for what a valid
// file of each kind holds.
#ifndef PIXROM_TESTS_CLI_JPEGFORGE_H_
#define PIXROM_TESTS_CLI_JPEGFORGE_H_

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

#endif  // PIXROM_TESTS_CLI_JPEGFORGE_H_
