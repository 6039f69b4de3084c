/*
 * Pulls rows out of a decoder, brings each to the raw file's channels and size, and hands it to a
 * sink. For a file on disk the sink is emitrow, which makes the last changes to the samples in
 * place, shows them to the preview and passes them to a block writer. Out holds the state these
 * calls share from row to row. The raw file and its preview are created, closed and committed as
 * one set, so both stand or fall together.
 */
#include "rawfile.h"

#include <cerrno>
#include <vector>

#include "blockio.h"
#include "commit.h"
#include "guard.h"
#include "picture.h"
#include "preview.h"
#include "screendither.h"

namespace {

struct Out {
  BlockWriter writer;
  OneBit onebit;
  bool binary = false;
  bool screen = false;
  int row = 0;  // the next row's, for the screen's tile
  bool previewing = false;
  Preview preview;
  RawResult result;
};

// The row is changed in place first, so that the preview, the bright and dark flags and the file
// all take the final samples. n counts samples, not pixels: 300 samples of 3 channels are 100
// pixels to screenrow.
void emit(Out& o, uint8_t* row, size_t n) {
  if (o.binary) onebitrow(o.onebit, row);
  if (o.screen) {
    screenrow(row, n / o.onebit.channels, int(o.onebit.channels), o.row);
  }
  ++o.row;
  if (o.previewing) previewsamples(o.preview, row, int(o.onebit.channels));
  // Once both kinds are seen, most often in the first row, no more looking.
  RawResult& r = o.result;
  for (size_t i = 0; i < n && !(r.bright && r.dark); ++i) {
    r.bright = r.bright || row[i] >= 128;
    r.dark = r.dark || row[i] < 128;
  }
  r.samples += int64_t(n);
  writerput(o.writer, reinterpret_cast<const char*>(row), n);
}

void emitrow(void* context, uint8_t* row, size_t n) {
  emit(*static_cast<Out*>(context), row, n);
}

}  // namespace

PictureError rawrows(Decoder& d, const RawSteps& s, RowSink sink,
                     void* context) {
  const bool resize = s.columns != d.columns || s.rows != d.rows;
  const size_t width = size_t(d.columns) * s.channels;
  std::vector<uint8_t> in(size_t(d.columns) * d.channels), made(width);
  std::vector<uint8_t> out(size_t(s.columns) * s.channels);
  Resize r;
  if (resize) resizeinit(r, d.columns, d.rows, s.columns, s.rows, s.channels);
  for (int j = 0; j < d.rows; ++j) {
    const PictureError e = d.row(d, in.data());
    if (e != PictureError::none) return e;
    uint8_t* row = in.data();
    if (d.channels != s.channels) {
      torow(in.data(), d.channels, d.columns, s.channels, made.data());
      row = made.data();
    }
    if (!resize) {
      sink(context, row, width);
      continue;
    }
    // One row in may finish no row out, one or several, so the output is drained before the next
    // feed: 200 rows made into 100 leave at least 100 feeds without one.
    resizefeed(r, row);
    while (resizenext(r, j, out.data())) sink(context, out.data(), out.size());
  }
  return d.finish(d);
}

RawResult writerawfile(Decoder& d, const RawSteps& s, const std::string& name,
                       const std::string& preview) {
  Out o;
  // The raw file and the preview, as one set.
  OutFile f[2];
  const std::string names[2] = {name, preview};
  const int n = preview.empty() ? 1 : 2;
  for (int k = 0; k < n; ++k) {
    // Cleared so that a failure that sets no errno is reported as 0, not as an older error.
    errno = 0;
    if (!commitcreate(f[k], names[k])) {
      o.result.error = errno;
      o.result.failed = k;
      commitfinish(f, k + 1, false);
      return o.result;
    }
  }
  o.result.created = true;
  if (!writerinit(o.writer, f[0].fd)) guardnomemory();
  o.binary = s.onebit;
  o.screen = s.screen;
  o.onebit.threshold = s.threshold;
  o.onebit.dither = s.dither;
  o.onebit.invert = s.invert;
  onebitinit(o.onebit, s.columns, s.channels);
  o.previewing = n == 2;
  bool previewed =
      !o.previewing || previewopen(o.preview, f[1].fd, s.columns, s.rows);
  o.result.picture = rawrows(d, s, emitrow, &o);
  writerflush(o.writer);
  bool ok = !o.writer.failed && o.result.picture == PictureError::none;
  o.result.error = o.writer.error;
  writerfree(o.writer);
  // previewclose stands first so that && cannot skip it when previewopen failed.
  if (o.previewing) previewed = previewclose(o.preview) && previewed;
  if (ok && !previewed) {
    ok = false;
    o.result.failed = 1;
    o.result.error = o.preview.error;
  }
  for (int k = 0; k < n; ++k) {
    errno = 0;
    // commitclose comes before ok in the test, so each file is closed even after a failure, while
    // the first failure found stays in the result.
    if (!commitclose(f[k]) && ok) {
      ok = false;
      o.result.failed = k;
      o.result.error = errno;
    }
  }
  const int failed = commitfinish(f, n, ok);
  if (failed >= 0 && ok) o.result.failed = failed;
  o.result.written = failed < 0 && ok;
  return o.result;
}
