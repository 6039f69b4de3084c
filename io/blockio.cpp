#include "blockio.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tee.h"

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

}  // namespace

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

size_t readerunits(BlockReader& r, size_t unit) {
  for (;;) {
    const size_t held = static_cast<size_t>(r.end - r.next);
    if (held >= unit || r.failed) return held / unit;
    // Shared blocks hold whole pixels, so only a reader of its own can
    // have part of one left over from its last read.
    const bool got = r.tee != nullptr ? teetake(r) : readblock(r, held);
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
