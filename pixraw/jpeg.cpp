// JPEG through libjpeg-turbo. Every warning it gives (data that ends too
// soon, bytes where a marker should be) refuses the file: it would
// otherwise fill in what is missing.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "decoder.h"

namespace {

struct Jpeg {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf fail;
  PictureError why = PictureError::corrupt;
  Decoder* d = nullptr;
  Input* in = nullptr;
  bool started = false;
  // An arithmetic-coded scan that met its end with rows still to decode:
  // the first picture row wholly past that point, or -1.
  int zerofed = -1;
  bool scans = false;          // the picture comes in several scans
  std::vector<uint8_t> plain;  // the first such row, once seen
  int next = 0;                // the next row to hand out
};

Jpeg& of(j_common_ptr c) { return *static_cast<Jpeg*>(c->client_data); }

// The kinds of JPEG that libjpeg-turbo 2 does not decode, by the frame
// marker it stops at.
const char* sofkind(int marker) {
  switch (marker) {
    case 0xc3:
    case 0xc7:
    case 0xcb:
    case 0xcf:
      return "un JPEG sin perdidas (lossless)";
    case 0xc5:
    case 0xc6:
    case 0xcd:
    case 0xce:
      return "un JPEG jerarquico";
  }
  return nullptr;
}

[[noreturn]] void stop(j_common_ptr c) {
  Jpeg& j = of(c);
  const int code = c->err->msg_code;
  if (code == JERR_OUT_OF_MEMORY) j.why = PictureError::nomemory;
  // Past the budget given to libjpeg's memory manager.
  if (code == JERR_NO_BACKING_STORE) {
    j.why = PictureError::budget;
    j.d->need = decodebudget + 1;
  }
  if (code == JERR_BAD_PRECISION) {
    std::snprintf(j.d->kind, sizeof j.d->kind, "un JPEG de %d bits",
                  c->err->msg_parm.i[0]);
    j.d->unsupported = j.d->kind;
    j.why = PictureError::unsupported;
  }
  if (code == JERR_SOF_UNSUPPORTED && sofkind(c->err->msg_parm.i[0])) {
    j.d->unsupported = sofkind(c->err->msg_parm.i[0]);
    j.why = PictureError::unsupported;
  }
  std::longjmp(j.fail, 1);
}

void message(j_common_ptr c, int level) {
  if (level < 0) stop(c);
}

void nothing(j_decompress_ptr) {}

// The arithmetic decoder takes the end of a scan's data for zero bits, as
// the standard has it (an encoder leaves out the zero bytes at the end),
// and says nothing. Reaching it before the last row of blocks is noted:
// the rows of blocks after the one it was met in must then be what zero
// bits give a picture that is plain there, a single colour. Called before
// each row of blocks is read, so input_iMCU_row is the first row read
// wholly from zeros; its first pixel row is left out, as the upsampling
// of colour mixes the row above into it. A file of several scans is left
// alone: its scans of fine detail end early wherever the picture has none,
// and what zero bits mean there cannot be seen in its rows.
void watch(j_common_ptr c) {
  j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(c);
  Jpeg& j = of(c);
  if (!info->arith_code || info->unread_marker == 0 || j.scans) return;
  // A restart marker ends an interval, not the scan: the decoder reads it
  // next and starts the following interval afresh.
  if (info->unread_marker >= JPEG_RST0 &&
      info->unread_marker <= JPEG_RST0 + 7) {
    return;
  }
  if (info->input_iMCU_row >= info->total_iMCU_rows) return;
  const int height = info->max_v_samp_factor * DCTSIZE;
  const int row = int(info->input_iMCU_row) * height + 1;
  if (j.zerofed < 0 || row < j.zerofed) j.zerofed = row;
}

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

// A row past the point where zero bits stood in for data: it must be the
// colour of the first such row, and that row a single colour.
bool plainrow(Jpeg& j, const uint8_t* row, size_t n, int channels) {
  if (j.plain.empty()) {
    for (size_t i = size_t(channels); i < n; ++i) {
      if (row[i] != row[i % size_t(channels)]) return false;
    }
    j.plain.assign(row, row + n);
    return true;
  }
  return std::memcmp(row, j.plain.data(), n) == 0;
}

PictureError jpegrow(Decoder& d, uint8_t* out) {
  Jpeg& j = *static_cast<Jpeg*>(d.state);
  if (setjmp(j.fail) != 0) return j.why;
  // A progressive file is read whole here, into its coefficients.
  if (!j.started) jpeg_start_decompress(&j.info);
  j.started = true;
  JSAMPROW rows[1] = {out};
  if (jpeg_read_scanlines(&j.info, rows, 1) != 1) return PictureError::corrupt;
  const int y = j.next++;
  const size_t n = size_t(d.columns) * d.channels;
  if (j.zerofed >= 0 && y >= j.zerofed && !plainrow(j, out, n, d.channels)) {
    return PictureError::corrupt;
  }
  return PictureError::none;
}

PictureError jpegfinish(Decoder& d) {
  Jpeg& j = *static_cast<Jpeg*>(d.state);
  if (setjmp(j.fail) != 0) return j.why;
  jpeg_finish_decompress(&j.info);
  return PictureError::none;
}

void jpegfree(Decoder& d) {
  Jpeg* j = static_cast<Jpeg*>(d.state);
  // Safe on a structure that creating never filled: its memory manager
  // is then null.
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

// The orientation in an APP1 segment that holds EXIF.
int orientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      return exiforientation(m->data + 6, m->data_length - 6);
    }
  }
  return 1;
}

// What decoding takes: the coefficients of the whole picture when it comes
// in several scans, and a few rows of blocks in any case.
int64_t memoryneeded(const jpeg_decompress_struct& info) {
  int64_t bytes = int64_t(info.image_width) * info.num_components *
                  info.max_v_samp_factor * DCTSIZE * 4;
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) {
    return bytes;
  }
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& k = info.comp_info[c];
    const int64_t across = (int64_t(k.width_in_blocks) + k.h_samp_factor - 1) /
                           k.h_samp_factor * k.h_samp_factor;
    const int64_t down = (int64_t(k.height_in_blocks) + k.v_samp_factor - 1) /
                         k.v_samp_factor * k.v_samp_factor;
    bytes += across * down * int64_t(sizeof(JBLOCK));
  }
  return bytes;
}

PictureError header(Decoder& d, Jpeg& j) {
  jpeg_save_markers(&j.info, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&j.info, TRUE);
  if (!convertible(j.info.jpeg_color_space)) {
    d.unsupported = "un JPEG CMYK o YCCK";
    return PictureError::unsupported;
  }
  d.columns = int(j.info.image_width);
  d.rows = int(j.info.image_height);
  if (d.columns == 0 || d.rows == 0) return PictureError::empty;
  if (withincap(d) != PictureError::none) return PictureError::toolarge;
  const int64_t left = inputleft(*d.in) + int64_t(j.source.bytes_in_buffer);
  if (!j.info.arith_code && inputleft(*d.in) >= 0 &&
      (left + 1) * huffmanratio < int64_t(d.columns) * d.rows) {
    return PictureError::corrupt;
  }
  j.scans = jpeg_has_multiple_scans(&j.info);
  const PictureError over = withinbudget(d, memoryneeded(j.info));
  if (over != PictureError::none) return over;
  // libjpeg refuses, rather than allocates, whatever the estimate missed.
  j.info.mem->max_memory_to_use = long(decodebudget);
  const bool gray = j.info.jpeg_color_space == JCS_GRAYSCALE;
  j.info.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  d.channels = gray ? 1 : 3;
  d.orientation = orientation(j.info);
  return PictureError::none;
}

}  // namespace

PictureError jpegopen(Decoder& d) {
  Jpeg* j = new Jpeg;
  d.state = j;
  // Before creating, which may fail: the state is freed whatever happens.
  d.free = jpegfree;
  j->d = &d;
  j->in = d.in;
  j->info.err = jpeg_std_error(&j->errors);
  j->errors.error_exit = stop;
  j->errors.emit_message = message;
  // Creating keeps client_data, and stop needs it if creating fails.
  j->info.client_data = j;
  if (setjmp(j->fail) != 0) return j->why;
  jpeg_create_decompress(&j->info);
  j->progress.progress_monitor = watch;
  j->info.progress = &j->progress;
  makesource(*j);
  const PictureError e = header(d, *j);
  if (e != PictureError::none) return e;
  d.row = jpegrow;
  d.finish = jpegfinish;
  return PictureError::none;
}
