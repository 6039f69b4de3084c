#include "convert.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <string>

#include "bits.h"
#include "blockio.h"
#include "commit.h"
#include "messages.h"
#include "tee.h"
#include "worker.h"
#include "writer.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define PIXROM_SSSE3 1
#endif

// Each plane's output is a temporary file until the set is complete.
static_assert(maxplanes <= maxtemps, "a run's outputs must fit the registry");

namespace {

// Each plane on a cache line of its own: the threads of a colour run write
// their planes' fill counts all the time, and sharing a line would make
// every one of those writes wait for the others.
struct alignas(64) Plane {
  const RomVariant* variant;
  OutFile* file;
  BlockWriter out;
};

// Where a shared pass stands before its first block: the threads of the
// planes wait until every one of them has started, or until one could not
// be and the calling thread converts all planes alone.
struct Start {
  Gate gate;
  int decided = 0;  // 1: go on, -1: give up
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
  Start* start;  // shared passes only
};

// How the passes over the raw file ended.
enum class Ran { ok, readfailed, nomemory };

int32_t wordcount(WordKind kind, int32_t columns, int32_t rows) {
  if (kind == WordKind::row) return rows;
  // The low 32 bits of the product, as a signed value, without overflow.
  uint32_t product =
      static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns);
  return static_cast<int32_t>(product);
}

// What the eight-bit mode has always done without its raw file.
int32_t rawmissing(const std::string& rawname) {
  std::printf(msgrawopen, rawname.c_str());
  std::fputs(msgrawhint, stdout);
  return 1;
}

// Writes out every plane's full block, and says whether the job may go on:
// a failed read or write anywhere ends it.
bool spillandcheck(Job& j) {
  bool failed = false;
  for (int p = 0; p < j.count; ++p) {
    writerspill(j.planes[p]->out);
    failed = failed || j.planes[p]->out.failed;
  }
  if (failed) j.stop->store(true);
  return !failed && !j.stop->load(std::memory_order_relaxed);
}

// Takes the next `n` whole pixels of every plane of the job, then spills
// and checks as above.
bool advance(Job& j, size_t n) {
  j.in.next += n * static_cast<size_t>(j.stride);
  return spillandcheck(j);
}

// The largest number of pixels, at most `wanted`, that the reader holds and
// that every plane's block has room for at `each` bytes a pixel. It is 0
// only when the raw file cannot be read: every block has been spilled since
// its last put, so each has room for at least one more pixel.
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
  assert(n > 0 || wanted <= 0);
  return n;
}

// The stride is a constant here so that the loop compiles tight.
template <int stride>
void rowchars(char* dst, const unsigned char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = rowbitchar(src[i * stride]);
}

#if defined(PIXROM_SSSE3)
// One plane of interleaved red, green and blue, sixteen pixels at a time:
// three shuffles gather its samples from 48 bytes, and a signed compare
// against zero finds the ones of 128 or more. Returns the pixels it did.
__attribute__((target("ssse3"))) size_t rowchars3wide(char* dst,
                                                      const unsigned char* src,
                                                      size_t n) {
  alignas(16) unsigned char pick[3][16];
  for (int part = 0; part < 3; ++part) {
    for (int i = 0; i < 16; ++i) {
      const int at = 3 * i - 16 * part;
      pick[part][i] =
          at >= 0 && at < 16 ? static_cast<unsigned char>(at) : 0x80;
    }
  }
  const __m128i p0 = _mm_load_si128(reinterpret_cast<__m128i*>(pick[0]));
  const __m128i p1 = _mm_load_si128(reinterpret_cast<__m128i*>(pick[1]));
  const __m128i p2 = _mm_load_si128(reinterpret_cast<__m128i*>(pick[2]));
  const __m128i zero = _mm_setzero_si128(), digit = _mm_set1_epi8('0');
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const unsigned char* s = src + 3 * i;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a, p0), _mm_shuffle_epi8(b, p1)),
        _mm_shuffle_epi8(c, p2));
    __m128i high = _mm_cmplt_epi8(v, zero);  // all ones where 128 or more
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_sub_epi8(digit, high));
  }
  return i;
}

const bool hasssse3 = __builtin_cpu_supports("ssse3");
#endif

// A pixel holds one sample or one of each colour plane: the only strides.
static_assert(maxplanes == 3, "putrowchars knows strides 1 and 3 alone");

void putrowchars(BlockWriter& out, const unsigned char* src, int stride,
                 size_t n) {
  char* dst = out.block + out.fill;
  if (stride == 1) {
    rowchars<1>(dst, src, n);
  } else {
    size_t done = 0;
#if defined(PIXROM_SSSE3)
    if (hasssse3) done = rowchars3wide(dst, src, n);
#endif
    rowchars<3>(dst + done, src + 3 * done, n - done);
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
      if (n == 0) return;  // the raw file cannot be read
      for (int p = 0; p < j.count; ++p) {
        putrowchars(j.planes[p]->out, j.in.next + j.offsets[p], j.stride, n);
      }
      if (!advance(j, n)) return;
      c += static_cast<int64_t>(n);
    }
    for (int p = 0; p < j.count; ++p) {
      rowclose(j.planes[p]->out, r == j.rows - 1);
    }
    if (!spillandcheck(j)) return;
  }
}

void walkpixels(Job& j) {
  // Row-major order is one run over all pixels; only the very last entry of
  // the table differs, so it is left out of the runs.
  const int64_t total =
      j.rows > 0 && j.columns > 0 ? int64_t{j.rows} * j.columns : 0;
  for (int64_t i = 0; i < total - 1;) {
    const size_t n = chunk(j, total - 1 - i, pxlentrylen);
    if (n == 0) return;  // the raw file cannot be read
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
    if (!commitcreate(*planes[k].file, name)) {
      std::printf(msgcreate, name.c_str());
      ok = false;
    }
  }
  return ok;
}

// All planes in one pass on this thread, with a reader of its own.
Ran runalone(const Job& all, int rawfd) {
  Job j = all;
  if (!readerinit(j.in, rawfd)) return Ran::nomemory;
  runjob(&j);
  readerfree(j.in);
  return j.readfailed ? Ran::readfailed : Ran::ok;
}

void decide(Start& s, int decision) {
  gatelock(s.gate);
  s.decided = decision;
  gatewake(s.gate);
  gateunlock(s.gate);
}

void runshared(void* arg) {
  Job& j = *static_cast<Job*>(arg);
  Start& s = *j.start;
  gatelock(s.gate);
  while (s.decided == 0) gatewait(s.gate);
  const bool go = s.decided > 0;
  gateunlock(s.gate);
  if (go) runjob(&j);
  readerquit(j.in);
}

// One plane: this thread reads and converts. Several: this thread reads
// the raw file once into shared blocks and each plane converts on a thread
// of its own; where memory for the blocks or a thread is missing, this
// thread converts them all alone, in one pass.
Ran runjobs(const Job& all, int rawfd) {
  if (all.count == 1) return runalone(all, rawfd);
  Tee* tee = teenew(rawfd, all.count);
  if (tee == nullptr) return runalone(all, rawfd);
  Start start;
  gateinit(start.gate);
  Job jobs[maxplanes];
  Worker workers[maxplanes];
  for (int p = 0; p < all.count; ++p) {
    jobs[p] = all;
    jobs[p].count = 1;
    jobs[p].planes[0] = all.planes[p];
    jobs[p].offsets[0] = all.offsets[p];
    jobs[p].start = &start;
    readerjoin(jobs[p].in, tee);
  }
  bool started = true;
  for (int p = 0; p < all.count && started; ++p) {
    started = workerstart(workers[p], runshared, &jobs[p]);
  }
  decide(start, started ? 1 : -1);
  if (started) teerun(tee);
  bool read = true;
  for (int p = 0; p < all.count; ++p) {
    workerjoin(workers[p]);
    read = read && !jobs[p].readfailed;
  }
  teefree(tee);
  gatefree(start.gate);
  if (!started) return runalone(all, rawfd);
  return read ? Ran::ok : Ran::readfailed;
}

// Ends each file's text and reports every one whose bytes did not all
// reach it; returns whether all did. The commit syncs and closes them, a
// set's files together.
bool finishplanes(Plane* planes, int n) {
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    Plane& p = planes[k];
    if (!p.out.failed) romepilogue(p.out, *p.variant);
    writerflush(p.out);
    const bool written = !p.out.failed;
    writerfree(p.out);
    if (!written) std::printf(msgwrite, p.file->name.c_str());
    ok = ok && written;
  }
  return ok;
}

}  // namespace

int32_t raw2roms(const VariantKey* keys, int nplanes, int32_t columns,
                 int32_t rows, const char* base) {
  const WordKind kind = variantof(keys[0]).wordkind;
  const int32_t width = romgeometry(wordcount(kind, columns, rows));
  const std::string rawname = patternfill(rawpattern, base);
  const int rawfd = rawopen(rawname.c_str());
  if (rawfd < 0) return rawmissing(rawname);
  OutFile files[maxplanes];
  Plane planes[maxplanes];
  Job all{};
  for (int k = 0; k < nplanes; ++k) {
    planes[k].variant = &variantof(keys[k]);
    planes[k].file = &files[k];
    all.planes[k] = &planes[k];
    all.offsets[k] = k;
  }
  bool ok = createplanes(planes, nplanes, base);
  bool memory = true;
  for (int k = 0; k < nplanes && ok && memory; ++k) {
    memory = writerinit(planes[k].out, files[k].fd);
    if (memory) {
      romprologue(planes[k].out, *planes[k].variant, rows, columns, width,
                  base);
    }
  }
  Ran ran = Ran::ok;
  if (ok && memory) {
    std::atomic<bool> stop{false};
    all.count = all.stride = nplanes;
    all.kind = kind;
    all.columns = columns;
    all.rows = rows;
    all.stop = &stop;
    ran = runjobs(all, rawfd);
    memory = ran != Ran::nomemory;
  }
  if (ok && memory) {
    ok = finishplanes(planes, nplanes);
  } else {
    for (int k = 0; k < nplanes; ++k) writerfree(planes[k].out);
  }
  if (!memory) std::fputs(msgmemory, stdout);
  ok = ok && memory;
  const int32_t status = fdclose(rawfd) == 0 ? 0 : -1;
  const bool read = ran != Ran::readfailed;
  if (!read) std::printf(msgread, rawname.c_str());
  const int unplaced = commitfinish(files, nplanes, ok && read);
  if (unplaced >= 0) std::printf(msgwrite, files[unplaced].name.c_str());
  return ok && read && unplaced < 0 ? status : 1;
}
