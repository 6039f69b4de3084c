// The floor for pixraw: a PNG (libspng) or a JPEG (libjpeg-turbo) decoded
// by its library alone, with its default checks, and its samples written
// as they come through stdio (an interlaced PNG once the library has
// decoded it whole), grey for a grey picture and RGB for a
// colour one.
//
//   libraw PICTURE RAWFILE
#include <spng.h>

#include <cstdio>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

bool png(FILE* in, FILE* out) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_file(ctx, in);
  spng_ihdr h{};
  bool ok = spng_get_ihdr(ctx, &h) == 0;
  const int fmt =
      h.color_type == SPNG_COLOR_TYPE_GRAYSCALE ? SPNG_FMT_G8 : SPNG_FMT_RGB8;
  size_t size = 0;
  ok = ok && spng_decoded_image_size(ctx, fmt, &size) == 0;
  if (ok && h.interlace_method != SPNG_INTERLACE_NONE) {
    // Interlaced rows come a pass at a time: the library lays the whole
    // picture out itself.
    std::vector<unsigned char> image(size);
    ok = spng_decode_image(ctx, image.data(), size, fmt, 0) == 0 &&
         std::fwrite(image.data(), 1, size, out) == size;
    spng_ctx_free(ctx);
    return ok;
  }
  ok = ok &&
       spng_decode_image(ctx, nullptr, 0, fmt, SPNG_DECODE_PROGRESSIVE) == 0;
  std::vector<unsigned char> row(ok ? size / h.height : 0);
  int e = 0;
  while (ok && (e = spng_decode_row(ctx, row.data(), row.size())) == 0) {
    ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  ok = ok && e == SPNG_EOI &&
       std::fwrite(row.data(), 1, row.size(), out) == row.size();
  spng_ctx_free(ctx);
  return ok;
}

bool jpeg(FILE* in, FILE* out) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // errors end the program
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, in);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  const size_t width = size_t(info.output_width) * info.output_components;
  std::vector<unsigned char> rows(width * info.rec_outbuf_height);
  std::vector<JSAMPROW> at;
  for (int i = 0; i < info.rec_outbuf_height; ++i) {
    at.push_back(rows.data() + width * i);
  }
  bool ok = true;
  while (ok && info.output_scanline < info.output_height) {
    const JDIMENSION n =
        jpeg_read_scanlines(&info, at.data(), JDIMENSION(at.size()));
    ok = std::fwrite(rows.data(), width, n, out) == n;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("Uso: %s IMAGEN FICHERO_RAW\n", argv[0]);
    return 1;
  }
  FILE* in = std::fopen(argv[1], "rb");
  FILE* out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) return 1;
  // Buffers as large as pixraw's, so that only the decoding differs (glibc
  // takes a size only with the buffer itself).
  std::vector<char> inbuffer(size_t{256} << 10), outbuffer(size_t{128} << 10);
  std::setvbuf(in, inbuffer.data(), _IOFBF, inbuffer.size());
  std::setvbuf(out, outbuffer.data(), _IOFBF, outbuffer.size());
  const int first = std::fgetc(in);
  std::rewind(in);
  const bool ok = first == 0x89 ? png(in, out) : jpeg(in, out);
  std::fclose(in);
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
