#include "palettefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <vector>

#include "blockio.h"
#include "commit.h"
#include "guard.h"
#include "preview.h"
#include "quantise.h"

namespace {

// The rows between the passes: in memory up to this many bytes (a 4000 x
// 3000 photo's 36 MB), in a temporary file past it, so that the largest
// raw file, 16384 x 16384, needs no more memory than that.
constexpr size_t memorystore = size_t{64} << 20;

struct RowStore {
  size_t rowbytes = 0;
  int rows = 0;
  // Not cleared first: every row is written before it is read, and
  // clearing would cost as much as the rest of the first pass.
  std::unique_ptr<uint8_t, void (*)(void*)> memory{nullptr, std::free};
  Spill spill;  // when the rows are past memorystore
};

// Memory for the rows, which are written once and read once: on Linux
// in huge pages where the system gives them, a page fault every 2 MiB
// instead of every 4 KiB. Out of memory it does what operator new does:
// the process's new handler says so and ends the run.
void* tryblock(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t huge = size_t{2} << 20;
  const size_t rounded = (bytes + huge - 1) / huge * huge;
  void* block = nullptr;
  if (posix_memalign(&block, huge, rounded) != 0) return nullptr;
  madvise(block, rounded, MADV_HUGEPAGE);
  return block;
#else
  return std::malloc(bytes > 0 ? bytes : 1);
#endif
}

void* bigblock(size_t bytes) {
  void* block = nullptr;
  while ((block = tryblock(bytes)) == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) std::abort();
    handler();
  }
  return block;
}

bool storeopen(RowStore& st, size_t rowbytes, int rows) {
  st.rowbytes = rowbytes;
  st.rows = rows;
  const size_t bytes = rowbytes * size_t(rows);
  if (bytes <= memorystore) {
    st.memory.reset(static_cast<uint8_t*>(bigblock(bytes)));
    return true;
  }
  return spillopen(st.spill, rowbytes, rows);
}

bool storeput(RowStore& st, int row, const uint8_t* bytes) {
  // The steps make as many rows as the raw file has; never write past them.
  if (row >= st.rows) return false;
  if (st.spill.file != nullptr) return spillput(st.spill, row, bytes);
  std::copy(bytes, bytes + st.rowbytes,
            st.memory.get() + size_t(row) * st.rowbytes);
  return true;
}

// The row, in memory where it is kept there, else read into `bytes`;
// null when it cannot be read.
const uint8_t* storeget(RowStore& st, int row, uint8_t* bytes) {
  if (st.spill.file == nullptr) {
    return st.memory.get() + size_t(row) * st.rowbytes;
  }
  return spillget(st.spill, row, bytes) ? bytes : nullptr;
}

// The first pass: each row counted and put aside for the second.
struct Gather {
  Histogram histogram;
  RowStore store;
  int rows = 0;
  bool stored = true;
};

void gatherrow(void* context, uint8_t* row, size_t n) {
  Gather& g = *static_cast<Gather*>(context);
  histogramadd(g.histogram, row, n / 3);
  g.stored = g.stored && storeput(g.store, g.rows, row);
  ++g.rows;
}

// The second pass: every row put aside becomes a row of indices.
bool writeindices(Gather& g, const Palette& p, const RawSteps& s,
                  BlockWriter& w, Preview* preview, PaletteResult& r) {
  Mapper m;
  mapperinit(m, p, s.columns, s.dither);
  std::vector<uint8_t> rgb(size_t(s.columns) * 3), index(size_t(s.columns));
  for (int j = 0; j < g.rows; ++j) {
    const uint8_t* row = storeget(g.store, j, rgb.data());
    if (row == nullptr) return false;
    maprow(m, row, index.data());
    writerput(w, reinterpret_cast<const char*>(index.data()), index.size());
    if (preview != nullptr) previewindices(*preview, index.data(), p.rgb);
    r.samples += int64_t(index.size());
  }
  return true;
}

bool writeboth(Decoder& d, const RawSteps& s, int colors, OutFile* f, int files,
               PaletteResult& r) {
  Gather g;
  histograminit(g.histogram);
  RawSteps color = s;
  color.channels = 3;
  color.onebit = false;
  g.stored = storeopen(g.store, size_t(s.columns) * 3, s.rows);
  if (g.stored) r.picture = rawrows(d, color, gatherrow, &g);
  r.stored = g.stored;
  bool ok = g.stored && r.picture == PictureError::none;
  BlockWriter w[2];
  for (int k = 0; k < 2; ++k) {
    if (!writerinit(w[k], f[k].fd)) guardnomemory();
  }
  Preview preview;
  bool previewed =
      files < 3 || previewopen(preview, f[2].fd, s.columns, s.rows);
  if (ok) {
    const Palette p = choosepalette(g.histogram, colors);
    r.used = p.used;
    r.exact = p.exact;
    r.stored = ok =
        writeindices(g, p, s, w[0], files == 3 ? &preview : nullptr, r);
    writerput(w[1], reinterpret_cast<const char*>(p.rgb.data()), p.rgb.size());
  }
  spillclose(g.store.spill);
  for (int k = 0; k < 2; ++k) {
    writerflush(w[k]);
    if (w[k].failed && r.unwritten < 0) {
      r.unwritten = k;
      r.error = w[k].error;
    }
    ok = ok && !w[k].failed;
    writerfree(w[k]);
  }
  if (files == 3) previewed = previewclose(preview) && previewed;
  if (ok && !previewed) {
    r.unwritten = 2;
    r.error = preview.error;
    ok = false;
  }
  return ok;
}

}  // namespace

PaletteResult writepalettefiles(Decoder& d, const RawSteps& s, int colors,
                                const std::string& rawname,
                                const std::string& palettename,
                                const std::string& preview) {
  PaletteResult r;
  OutFile f[3];
  const std::string names[3] = {rawname, palettename, preview};
  const int n = preview.empty() ? 2 : 3;
  for (int k = 0; k < n; ++k) {
    errno = 0;
    if (!commitcreate(f[k], names[k])) {
      r.error = errno;
      commitfinish(f, k + 1, false);
      r.uncreated = k;
      return r;
    }
  }
  bool ok = writeboth(d, s, colors, f, n, r);
  for (int k = 0; k < n; ++k) {
    errno = 0;
    if (!commitclose(f[k]) && ok) {
      ok = false;
      r.unwritten = k;
      r.error = errno;
    }
  }
  const int failed = commitfinish(f, n, ok);
  if (failed >= 0 && r.unwritten < 0) r.unwritten = failed;
  r.written = failed < 0 && ok;
  return r;
}
