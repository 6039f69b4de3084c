#include "convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bits.h"
#include "blockio.h"
#include "commit.h"
#include "front.h"
#include "messages.h"
#include "worker.h"
#include "writer.h"

namespace {

struct Plane {
  const RomVariant* variant;
  OutFile file;
  BlockWriter out;
};

// One pass over the raw file that feeds some of the planes: all of them, or
// one when each plane has a thread and a reader of its own.
struct Job {
  BlockReader in;
  Plane* planes[maxplanes];
  int offsets[maxplanes];  // each plane's sample within a pixel
  int count;
  int stride;  // samples a pixel
  WordKind kind;
  int32_t columns, rows;
  std::atomic<bool>* stop;  // set at the first failure of any job
  bool readfailed;
};

int32_t wordcount(WordKind kind, int32_t columns, int32_t rows) {
  if (kind == WordKind::row) return rows;
  // The low 32 bits of the product, as a signed value, without overflow.
  uint32_t product =
      static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns);
  return static_cast<int32_t>(product);
}

// What the eight-bit mode has always done without its raw file.
[[noreturn]] void rawmissingexit(const std::string& rawname) {
  std::printf(msgrawopen, rawname.c_str());
  std::fputs(msgrawhint, stdout);
  std::exit(stdoutstatus(1));
}

// Takes the next `n` whole pixels of every plane of the job, and says
// whether the job may go on: a failed read or write anywhere ends it.
bool advance(Job& j, size_t n) {
  j.in.next += n * static_cast<size_t>(j.stride);
  bool failed = false;
  for (int p = 0; p < j.count; ++p) {
    writerspill(j.planes[p]->out);
    failed = failed || j.planes[p]->out.failed;
  }
  if (failed) j.stop->store(true);
  return !failed && !j.stop->load(std::memory_order_relaxed);
}

// The largest number of pixels, at most `wanted`, that the reader holds and
// that every plane's block has room for at `each` bytes a pixel; 0 when the
// raw file cannot be read.
size_t chunk(Job& j, int64_t wanted, size_t each) {
  size_t n = readerunits(j.in, static_cast<size_t>(j.stride));
  if (n == 0) {
    j.readfailed = true;
    j.stop->store(true);
    return 0;
  }
  n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), wanted));
  for (int p = 0; p < j.count; ++p) {
    n = std::min(n, writerslots(j.planes[p]->out, each));
  }
  return n;
}

// The stride is a constant here so that the loop compiles tight.
template <int stride>
void rowchars(char* dst, const unsigned char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = rowbitchar(src[i * stride]);
}

void putrowchars(BlockWriter& out, const unsigned char* src, int stride,
                 size_t n) {
  char* dst = out.block + out.fill;
  if (stride == 1) {
    rowchars<1>(dst, src, n);
  } else if (stride == 3) {
    rowchars<3>(dst, src, n);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = rowbitchar(src[i * stride]);
  }
  out.fill += n;
}

void putpxlentries(BlockWriter& out, const unsigned char* src, int stride,
                   size_t n) {
  char* dst = out.block + out.fill;
  for (size_t i = 0; i < n; ++i) dst = pxlentryat(dst, src[i * stride]);
  out.fill = static_cast<size_t>(dst - out.block);
}

void walkrows(Job& j) {
  for (int32_t r = 0; r < j.rows; ++r) {
    for (int p = 0; p < j.count; ++p) rowopen(j.planes[p]->out);
    for (int64_t c = 0; c < j.columns;) {
      const size_t n = chunk(j, j.columns - c, 1);
      if (n == 0) return;
      for (int p = 0; p < j.count; ++p) {
        putrowchars(j.planes[p]->out, j.in.next + j.offsets[p], j.stride, n);
      }
      if (!advance(j, n)) return;
      c += static_cast<int64_t>(n);
    }
    for (int p = 0; p < j.count; ++p) {
      rowclose(j.planes[p]->out, r == j.rows - 1);
    }
    if (!advance(j, 0)) return;
  }
}

void walkpixels(Job& j) {
  // Row-major order is one run over all pixels; only the very last entry of
  // the table differs, so it is left out of the runs.
  const int64_t total =
      j.rows > 0 && j.columns > 0 ? int64_t{j.rows} * j.columns : 0;
  for (int64_t i = 0; i < total - 1;) {
    const size_t n = chunk(j, total - 1 - i, pxlentrylen);
    if (n == 0) return;
    for (int p = 0; p < j.count; ++p) {
      putpxlentries(j.planes[p]->out, j.in.next + j.offsets[p], j.stride, n);
    }
    if (!advance(j, n)) return;
    i += static_cast<int64_t>(n);
  }
  if (total == 0 || chunk(j, 1, pxlentrylen) == 0) return;
  for (int p = 0; p < j.count; ++p) {
    pxlentry(j.planes[p]->out, j.in.next[j.offsets[p]], true);
  }
  advance(j, 1);
}

void runjob(void* arg) {
  Job& j = *static_cast<Job*>(arg);
  if (j.kind == WordKind::row) {
    walkrows(j);
  } else {
    walkpixels(j);
  }
}

// Creates every output, so that each one that cannot be created is named.
bool createplanes(Plane* planes, int n, const char* base) {
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    const std::string name = patternfill(planes[k].variant->filepattern, base);
    if (!commitcreate(planes[k].file, name)) {
      std::printf(msgcreate, name.c_str());
      ok = false;
    }
  }
  return ok;
}

// A raw file that is a regular file can be read once per plane, by as many
// threads; anything else (a pipe, a FIFO) is read once, by one job.
int planejobs(Job* jobs, const Job& all, int rawfd, const std::string& name) {
  struct stat st;
  if (all.count == 1 || fstat(rawfd, &st) != 0 || !S_ISREG(st.st_mode)) {
    jobs[0] = all;
    return 1;
  }
  for (int p = 0; p < all.count; ++p) {
    jobs[p] = all;
    jobs[p].count = 1;
    jobs[p].planes[0] = all.planes[p];
    jobs[p].offsets[0] = all.offsets[p];
    jobs[p].in.fd = p == 0 ? rawfd : rawopen(name.c_str());
    if (jobs[p].in.fd < 0) {
      for (int q = 1; q < p; ++q) fdclose(jobs[q].in.fd);
      jobs[0] = all;
      return 1;
    }
  }
  return all.count;
}

// Runs the jobs, the first one on this thread; true when all could read.
bool runjobs(Job* jobs, int n, int rawfd) {
  Worker workers[maxplanes];
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    const int fd = jobs[k].in.fd;
    if (!readerinit(jobs[k].in, fd)) std::abort();
  }
  for (int k = 1; k < n; ++k) workerstart(workers[k], runjob, &jobs[k]);
  runjob(&jobs[0]);
  for (int k = 0; k < n; ++k) {
    if (k > 0) workerjoin(workers[k]);
    ok = ok && !jobs[k].readfailed;
    if (jobs[k].in.fd != rawfd) fdclose(jobs[k].in.fd);
    readerfree(jobs[k].in);
  }
  return ok;
}

// Finishes each file and reports every one whose bytes did not all reach
// it; returns whether all did.
bool finishplanes(Plane* planes, int n) {
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    Plane& p = planes[k];
    if (!p.out.failed) romepilogue(p.out, *p.variant);
    writerflush(p.out);
    bool written = !p.out.failed;
    written = commitclose(p.file) && written;
    writerfree(p.out);
    if (!written) std::printf(msgwrite, p.file.name.c_str());
    ok = ok && written;
  }
  return ok;
}

}  // namespace

int32_t raw2roms(const VariantKey* keys, int nplanes, int32_t columns,
                 int32_t rows, const char* base) {
  const WordKind kind = romvariants[keys[0]].wordkind;
  const int32_t width = romgeometry(wordcount(kind, columns, rows));
  const std::string rawname = patternfill(rawpattern, base);
  const int rawfd = rawopen(rawname.c_str());
  if (rawfd < 0) rawmissingexit(rawname);
  commitguard();
  Plane planes[maxplanes];
  Job all{};
  for (int k = 0; k < nplanes; ++k) {
    planes[k].variant = &romvariants[keys[k]];
    all.planes[k] = &planes[k];
    all.offsets[k] = k;
  }
  OutFile files[maxplanes];
  bool ok = createplanes(planes, nplanes, base);
  for (int k = 0; k < nplanes && ok; ++k) {
    if (!writerinit(planes[k].out, planes[k].file.fd)) std::abort();
    romprologue(planes[k].out, *planes[k].variant, rows, columns, width, base);
  }
  bool read = true;
  if (ok) {
    std::atomic<bool> stop{false};
    all.count = all.stride = nplanes;
    all.kind = kind;
    all.columns = columns;
    all.rows = rows;
    all.stop = &stop;
    all.in.fd = rawfd;
    Job jobs[maxplanes];
    read = runjobs(jobs, planejobs(jobs, all, rawfd, rawname), rawfd);
    ok = finishplanes(planes, nplanes);
  }
  for (int k = 0; k < nplanes; ++k) files[k] = std::move(planes[k].file);
  const int32_t status = fdclose(rawfd) == 0 ? 0 : -1;
  if (!read) std::printf(msgread, rawname.c_str());
  const int unplaced = commitfinish(files, nplanes, ok && read);
  if (unplaced >= 0) std::printf(msgwrite, files[unplaced].name.c_str());
  return ok && read && unplaced < 0 ? status : 1;
}
