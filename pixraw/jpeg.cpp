// JPEG through libjpeg-turbo. Every warning it gives (data that ends too
// soon, bytes where a marker should be) refuses the file: it would
// otherwise fill in what is missing.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "decoder.h"

namespace {

// Every block of the full-size component takes a bit at least in a
// Huffman-coded file: no such file holds more than 512 pixels a byte.
constexpr int64_t huffmanratio = 512;

struct Jpeg {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  std::jmp_buf fail;
  PictureError why = PictureError::corrupt;
  Input* in = nullptr;
  bool started = false;
};

Jpeg& of(j_common_ptr c) { return *static_cast<Jpeg*>(c->client_data); }

[[noreturn]] void stop(j_common_ptr c) {
  Jpeg& j = of(c);
  if (c->err->msg_code == JERR_OUT_OF_MEMORY) j.why = PictureError::nomemory;
  std::longjmp(j.fail, 1);
}

void message(j_common_ptr c, int level) {
  if (level < 0) stop(c);
}

void nothing(j_decompress_ptr) {}

// The source hands libjpeg the Input's buffer as it is; the end of the
// file is damage.
boolean fill(j_decompress_ptr c) {
  Jpeg& j = of(reinterpret_cast<j_common_ptr>(c));
  Input& in = *j.in;
  in.at = in.held;
  const size_t held = inputfill(in, in.buffer.size());
  if (held == 0) stop(reinterpret_cast<j_common_ptr>(c));
  in.taken += int64_t(held);
  c->src->next_input_byte = in.buffer.data();
  c->src->bytes_in_buffer = held;
  return TRUE;
}

void skip(j_decompress_ptr c, long n) {
  while (n > long(c->src->bytes_in_buffer)) {
    n -= long(c->src->bytes_in_buffer);
    fill(c);
  }
  c->src->next_input_byte += n;
  c->src->bytes_in_buffer -= size_t(n);
}

PictureError jpegrow(Decoder& d, uint8_t* out) {
  Jpeg& j = *static_cast<Jpeg*>(d.state);
  if (setjmp(j.fail) != 0) return j.why;
  // A progressive file is read whole here, into its coefficients.
  if (!j.started) jpeg_start_decompress(&j.info);
  j.started = true;
  JSAMPROW rows[1] = {out};
  return jpeg_read_scanlines(&j.info, rows, 1) == 1 ? PictureError::none
                                                    : PictureError::corrupt;
}

PictureError jpegfinish(Decoder& d) {
  Jpeg& j = *static_cast<Jpeg*>(d.state);
  if (setjmp(j.fail) != 0) return j.why;
  jpeg_finish_decompress(&j.info);
  return PictureError::none;
}

void jpegfree(Decoder& d) {
  Jpeg* j = static_cast<Jpeg*>(d.state);
  jpeg_destroy_decompress(&j->info);
  delete j;
}

void makesource(Jpeg& j) {
  j.source.init_source = nothing;
  j.source.fill_input_buffer = fill;
  j.source.skip_input_data = skip;
  j.source.resync_to_restart = jpeg_resync_to_restart;
  j.source.term_source = nothing;
  // The signature already in the buffer is the first of the file's bytes.
  j.source.next_input_byte = j.in->buffer.data() + j.in->at;
  j.source.bytes_in_buffer = j.in->held - j.in->at;
  j.in->taken += int64_t(j.in->held - j.in->at);
  j.info.src = &j.source;
}

// What libjpeg cannot make grey or RGB of.
bool convertible(J_COLOR_SPACE s) {
  return s == JCS_GRAYSCALE || s == JCS_YCbCr || s == JCS_RGB;
}

PictureError header(Decoder& d, Jpeg& j) {
  jpeg_read_header(&j.info, TRUE);
  if (!convertible(j.info.jpeg_color_space)) {
    d.variant = "un JPEG CMYK o YCCK";
    return PictureError::unsupported;
  }
  d.columns = int(j.info.image_width);
  d.rows = int(j.info.image_height);
  if (d.columns == 0 || d.rows == 0) return PictureError::empty;
  const int64_t left = inputleft(*d.in) + int64_t(j.source.bytes_in_buffer);
  if (!j.info.arith_code && inputleft(*d.in) >= 0 &&
      (left + 1) * huffmanratio < int64_t(d.columns) * d.rows) {
    return PictureError::corrupt;
  }
  const bool grey = j.info.jpeg_color_space == JCS_GRAYSCALE;
  j.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  d.channels = grey ? 1 : 3;
  return PictureError::none;
}

}  // namespace

PictureError jpegopen(Decoder& d) {
  Jpeg* j = new Jpeg;
  d.state = j;
  j->in = d.in;
  j->info.err = jpeg_std_error(&j->errors);
  j->errors.error_exit = stop;
  j->errors.emit_message = message;
  if (setjmp(j->fail) != 0) return j->why;
  jpeg_create_decompress(&j->info);
  j->info.client_data = j;
  d.free = jpegfree;
  makesource(*j);
  const PictureError e = header(d, *j);
  if (e != PictureError::none) return e;
  d.row = jpegrow;
  d.finish = jpegfinish;
  return PictureError::none;
}
