#include "blockio.h"

#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "worker.h"

#if defined(_WIN32)
#include <io.h>
#include <malloc.h>
#else
#include <unistd.h>
#endif

namespace {

// Pages are at least this large everywhere the tools run; the kernel copies
// to and from a buffer aligned to one far faster than to one that is not.
constexpr size_t pagesize = 4096;

void* pagealloc(size_t bytes) {
#if defined(_WIN32)
  return _aligned_malloc(bytes, pagesize);
#else
  void* p = nullptr;
  return posix_memalign(&p, pagesize, bytes) == 0 ? p : nullptr;
#endif
}

void pagefree(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

bool syswrite(int fd, const char* p, size_t n) {
  while (n > 0) {
#if defined(_WIN32)
    long put = _write(fd, p, static_cast<unsigned>(n));
#else
    long put = static_cast<long>(write(fd, p, n));
#endif
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

long sysread(int fd, void* buf, size_t n) {
  for (;;) {
#if defined(_WIN32)
    long got = _read(fd, buf, static_cast<unsigned>(n));
#else
    long got = static_cast<long>(read(fd, buf, n));
#endif
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The shared blocks go round teeslots slots, block i in slot i % teeslots,
// under one rule: at most teeslots blocks run ahead of the slowest reader.
// - teerun fills a slot only once its busy count is 0, that is once every
//   reader still running has given back the block that was there, and on
//   publishing the new block counts every such reader as a user of it.
// - A reader takes the blocks in order and gives back the one it holds as
//   it takes the next (takeshared), so block i + teeslots waits for the
//   slowest reader to be done with block i: however slow a reader is, the
//   file's bytes in memory stay within teeslots blocks, and no slot is
//   refilled under a reader that still converts it.
// - A reader that quits gives back every published block it still counts
//   in, the one it holds and those it never took (readerquit); teerun stops
//   filling once no reader is left.
// The lock guards published, busy, live and failed; the bytes of a slot
// belong to teerun while its busy count is 0 and to its readers otherwise.
struct Tee {
  Gate gate;
  int fd;
  unsigned char* block[teeslots];
  int64_t published;   // blocks made available; block i sits in i % slots
  int busy[teeslots];  // readers that still use each slot
  int live;            // readers that have not quit
  bool ended;          // the file has no more bytes
  bool failed;         // a read failed
};

int rawopen(const char* name) {
#if defined(_WIN32)
  return _open(name, _O_RDONLY | _O_BINARY);
#else
  return open(name, O_RDONLY | O_CLOEXEC);
#endif
}

bool readwhole(int fd, std::vector<unsigned char>& data, size_t limit) {
  data.clear();
  for (;;) {
    const size_t at = data.size();
    if (at > limit) return false;
    data.resize(at + blocksize);
    const long got = sysread(fd, data.data() + at, blocksize);
    if (got < 0) return false;
    data.resize(at + static_cast<size_t>(got));
    if (got == 0) return data.size() <= limit;
  }
}

int fdclose(int fd) {
#if defined(_WIN32)
  return _close(fd) == 0 ? 0 : -1;
#else
  return close(fd) == 0 ? 0 : -1;
#endif
}

bool readerinit(BlockReader& r, int fd) {
  // One page in front of the block holds the part of a pixel that a read
  // left over (a colour run on one thread reads three samples at a time),
  // so that every read still lands on a page boundary. Some bytes past the
  // block let wide loads run over its end harmlessly.
  auto* base =
      static_cast<unsigned char*>(pagealloc(pagesize + blocksize + 64));
  if (base == nullptr) return false;
  r = BlockReader{};
  r.fd = fd;
  r.block = base + pagesize;
  r.next = r.end = r.block;
  return true;
}

void readerfree(BlockReader& r) {
  if (r.block != nullptr) pagefree(r.block - pagesize);
  r.block = nullptr;
}

namespace {

// Gives back the shared block in use and takes the next one, waiting for
// it; false after a read error.
bool takeshared(BlockReader& r) {
  Tee& t = *r.tee;
  gatelock(t.gate);
  if (r.holding) --t.busy[(r.taken - 1) % teeslots];
  r.holding = false;
  gatewake(t.gate);
  while (t.published <= r.taken && !t.failed) gatewait(t.gate);
  assert(t.published - r.taken <= teeslots);
  const bool got = t.published > r.taken;
  if (got) {
    r.next = t.block[r.taken % teeslots];
    r.end = r.next + teeblock;
    r.holding = true;
    ++r.taken;
  }
  gateunlock(t.gate);
  return got;
}

// Fills a shared block: whole, or up to the end of the file and then 255.
bool fillshared(Tee& t, unsigned char* block) {
  size_t got = 0;
  while (!t.ended && got < teeblock) {
    long n = sysread(t.fd, block + got, teeblock - got);
    if (n < 0) return false;
    t.ended = n == 0;
    got += static_cast<size_t>(n);
  }
  std::memset(block + got, 0xFF, teeblock - got);
  return true;
}

// Refills a reader of its own behind the `held` bytes it has not used yet,
// moved in front of the block; past the file's end with 255. False after a
// read error.
bool readblock(BlockReader& r, size_t held) {
  unsigned char* start = r.block - held;
  std::memmove(start, r.next, held);
  r.next = start;
  r.end = r.block;
  if (!r.ended) {
    const long got = sysread(r.fd, r.block, blocksize);
    if (got < 0) return false;
    r.ended = got == 0;
    r.end = r.block + got;
  }
  if (r.ended) {
    std::memset(r.block, 0xFF, blocksize);
    r.end = r.block + blocksize;
  }
  return true;
}

}  // namespace

Tee* teenew(int fd, int readers) {
  Tee* t = new (std::nothrow) Tee{};
  if (t == nullptr) return nullptr;
  t->fd = fd;
  t->live = readers;
  gateinit(t->gate);
  for (int s = 0; s < teeslots; ++s) {
    t->block[s] = static_cast<unsigned char*>(pagealloc(teeblock + 64));
    if (t->block[s] == nullptr) {
      teefree(t);
      return nullptr;
    }
  }
  return t;
}

void teefree(Tee* t) {
  for (int s = 0; s < teeslots; ++s) {
    if (t->block[s] != nullptr) pagefree(t->block[s]);
  }
  gatefree(t->gate);
  delete t;
}

void teerun(Tee* t) {
  for (int64_t i = 0;; ++i) {
    const int slot = static_cast<int>(i % teeslots);
    gatelock(t->gate);
    while (t->busy[slot] > 0 && t->live > 0) gatewait(t->gate);
    const bool done = t->live == 0;
    gateunlock(t->gate);
    if (done) return;
    const bool ok = fillshared(*t, t->block[slot]);
    gatelock(t->gate);
    if (ok) {
      t->busy[slot] = t->live;
      t->published = i + 1;
    } else {
      t->failed = true;
    }
    gatewake(t->gate);
    gateunlock(t->gate);
    if (!ok) return;
  }
}

void readerjoin(BlockReader& r, Tee* t) {
  r.tee = t;
  r.taken = 0;
  r.holding = false;
  r.next = r.end = nullptr;
}

void readerquit(BlockReader& r) {
  Tee& t = *r.tee;
  gatelock(t.gate);
  // Every block published since the reader's last one counts it as a user.
  const int64_t first = r.holding ? r.taken - 1 : r.taken;
  assert(t.published - first <= teeslots);
  for (int64_t b = first; b < t.published; ++b) --t.busy[b % teeslots];
  r.holding = false;
  --t.live;
  gatewake(t.gate);
  gateunlock(t.gate);
}

size_t readerunits(BlockReader& r, size_t unit) {
  for (;;) {
    const size_t held = static_cast<size_t>(r.end - r.next);
    if (held >= unit || r.failed) return held / unit;
    // Shared blocks hold whole pixels, so only a reader of its own can
    // have part of one left over from its last read.
    const bool got = r.tee != nullptr ? takeshared(r) : readblock(r, held);
    if (!got) {
      r.failed = true;
      r.end = r.next;
    }
  }
}

bool writerinit(BlockWriter& w, int fd) {
  auto* block = static_cast<char*>(pagealloc(blocksize + blockslack));
  if (block == nullptr) return false;
  w = BlockWriter{};
  w.fd = fd;
  w.block = block;
  return true;
}

void writerfree(BlockWriter& w) {
  if (w.block != nullptr) pagefree(w.block);
  w.block = nullptr;
}

// A write that fails keeps its reason; one that wrote nothing and said
// nothing is taken for a disk error.
void writerwrite(BlockWriter& w, size_t n) {
  if (w.failed) return;
  errno = 0;
  w.failed = !syswrite(w.fd, w.block, n);
  if (w.failed) w.error = errno != 0 ? errno : EIO;
}

void writerspill(BlockWriter& w) {
  if (w.fill < blocksize) return;
  writerwrite(w, blocksize);
  w.fill -= blocksize;
  std::memcpy(w.block, w.block + blocksize, w.fill);
}

void writerput(BlockWriter& w, const char* bytes, size_t n) {
  while (n > 0) {
    size_t take = blocksize - w.fill;
    if (take > n) take = n;
    std::memcpy(w.block + w.fill, bytes, take);
    w.fill += take;
    bytes += take;
    n -= take;
    writerspill(w);
  }
}

void writerflush(BlockWriter& w) {
  if (w.fill > 0) writerwrite(w, w.fill);
  w.fill = 0;
}
