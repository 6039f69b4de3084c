#include "zcheck.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "worker.h"

namespace {

constexpr size_t blockbytes = size_t{256} * 1024;
constexpr int queued = 4;  // blocks on their way to the thread, at most

}  // namespace

struct ZCheck {
  z_stream z{};
  bool inflating = false;  // inflateInit succeeded
  // The inflating thread's alone until it is joined.
  bool ended = false;   // Z_STREAM_END, the checksum checked
  bool failed = false;  // inflate found damage, or data came after
  // The reading thread's alone: a block it could not get memory for.
  bool nomemory = false;
  unsigned char out[32 * 1024];

  // Nothing is inflated: the image data's last four bytes are kept.
  bool tailonly = false;
  unsigned char tail[4] = {};
  uint64_t taken = 0;  // bytes of image data, all told

  // The chunk being read: its header collected, then its data and CRC.
  unsigned char head[8];
  size_t headheld = 0;
  // Bytes of data and CRC still to come, and of those the data: a length
  // near 2^32 and its CRC do not wrap.
  uint64_t left = 0;
  uint64_t data = 0;
  bool idat = false;
  size_t signature = 8;  // bytes of it still to pass

  // Blocks of image data from the reading thread to the inflating one.
  unsigned char* blocks[queued] = {};
  size_t lengths[queued] = {};
  int first = 0, count = 0;
  unsigned char* filling = nullptr;  // the block being filled
  size_t filled = 0;
  bool closed = false;
  bool threaded = false;
  Worker thread;
  Gate gate;  // guards blocks, lengths, first, count and closed
};

namespace {

void inflateblock(ZCheck& z, unsigned char* bytes, size_t n) {
  if (z.failed || !z.inflating) return;
  if (z.ended) {
    z.failed = n > 0;  // image data past the end of the stream
    return;
  }
  z.z.next_in = bytes;
  z.z.avail_in = uInt(n);
  while (z.z.avail_in > 0 && !z.ended) {
    z.z.next_out = z.out;
    z.z.avail_out = sizeof z.out;
    const int e = inflate(&z.z, Z_NO_FLUSH);
    if (e == Z_STREAM_END) {
      z.ended = true;
    } else if (e != Z_OK && e != Z_BUF_ERROR) {
      z.failed = true;
      return;
    }
  }
  if (z.ended && z.z.avail_in > 0) z.failed = true;
}

void work(void* arg) {
  ZCheck& z = *static_cast<ZCheck*>(arg);
  gatelock(z.gate);
  for (;;) {
    while (z.count == 0 && !z.closed) gatewait(z.gate);
    if (z.count == 0) break;
    unsigned char* block = z.blocks[z.first];
    const size_t n = z.lengths[z.first];
    gateunlock(z.gate);
    inflateblock(z, block, n);
    gatelock(z.gate);
    delete[] block;
    z.first = (z.first + 1) % queued;
    --z.count;
    gatewake(z.gate);
  }
  gateunlock(z.gate);
}

// Hands the block being filled to the thread, or inflates it here when
// no thread could be started.
void send(ZCheck& z) {
  if (z.filling == nullptr) return;
  if (!z.threaded) {
    inflateblock(z, z.filling, z.filled);
    z.filled = 0;
    return;
  }
  gatelock(z.gate);
  while (z.count == queued) gatewait(z.gate);
  z.blocks[(z.first + z.count) % queued] = z.filling;
  z.lengths[(z.first + z.count) % queued] = z.filled;
  ++z.count;
  gatewake(z.gate);
  gateunlock(z.gate);
  z.filling = nullptr;
  z.filled = 0;
}

void keeptail(ZCheck& z, const uint8_t* bytes, size_t n) {
  z.taken += n;
  if (n >= 4) {
    std::memcpy(z.tail, bytes + n - 4, 4);
    return;
  }
  std::memmove(z.tail, z.tail + n, 4 - n);
  std::memcpy(z.tail + 4 - n, bytes, n);
}

void take(ZCheck& z, const uint8_t* bytes, size_t n) {
  keeptail(z, bytes, n);
  if (z.tailonly) return;
  while (n > 0 && !z.nomemory) {
    if (z.filling == nullptr) {
      z.filling = new (std::nothrow) unsigned char[blockbytes];
      if (z.filling == nullptr) {
        z.nomemory = true;
        return;
      }
    }
    const size_t room = blockbytes - z.filled;
    const size_t m = n < room ? n : room;
    std::memcpy(z.filling + z.filled, bytes, m);
    z.filled += m;
    bytes += m;
    n -= m;
    if (z.filled == blockbytes) send(z);
  }
}

uint32_t be32(const unsigned char* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
         b[3];
}

void stop(ZCheck& z) {
  if (z.closed) return;
  send(z);
  gatelock(z.gate);
  z.closed = true;
  gatewake(z.gate);
  gateunlock(z.gate);
  if (z.threaded) workerjoin(z.thread);
  z.threaded = false;
}

}  // namespace

ZCheck* zcheckopen() {
  ZCheck* z = new (std::nothrow) ZCheck;
  if (z == nullptr) return nullptr;
  gateinit(z->gate);
  // zlib fails to start only for want of memory.
  z->inflating = inflateInit(&z->z) == Z_OK;
  z->nomemory = !z->inflating;
  z->threaded = workerstart(z->thread, work, z);
  return z;
}

bool zcheckinflatenothing(ZCheck* z) {
  if (z->taken > 0) return false;
  stop(*z);
  if (z->inflating) inflateEnd(&z->z);
  z->inflating = false;
  z->nomemory = false;
  z->tailonly = true;
  return true;
}

void zcheckfeed(ZCheck* z, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    if (z->signature > 0) {
      const size_t m = n < z->signature ? n : z->signature;
      z->signature -= m;
      bytes += m;
      n -= m;
    } else if (z->left == 0) {
      const size_t m = n < 8 - z->headheld ? n : 8 - z->headheld;
      std::memcpy(z->head + z->headheld, bytes, m);
      z->headheld += m;
      bytes += m;
      n -= m;
      if (z->headheld == 8) {
        z->headheld = 0;
        z->data = be32(z->head);
        z->left = z->data + 4;
        z->idat = std::memcmp(z->head + 4, "IDAT", 4) == 0;
      }
    } else {
      const size_t m = n < z->left ? n : size_t(z->left);
      if (z->idat && z->data > 0) {
        const size_t d = m < z->data ? m : size_t(z->data);
        take(*z, bytes, d);
        z->data -= d;
      } else if (z->data > 0) {
        z->data -= m < z->data ? m : z->data;
      }
      z->left -= m;
      bytes += m;
      n -= m;
    }
  }
}

ZVerdict zcheckended(ZCheck* z) {
  stop(*z);
  if (z->nomemory) return ZVerdict::nomemory;
  return z->ended && !z->failed ? ZVerdict::whole : ZVerdict::damaged;
}

ZVerdict zcheckendsin(ZCheck* z, uint32_t sum) {
  // The two bytes of the zlib header come first.
  if (z->taken < 6 || be32(z->tail) != sum) return ZVerdict::damaged;
  return ZVerdict::whole;
}

void zcheckfree(ZCheck* z) {
  if (z == nullptr) return;
  stop(*z);
  for (int i = 0; i < z->count; ++i)
    delete[] z->blocks[(z->first + i) % queued];
  delete[] z->filling;
  if (z->inflating) inflateEnd(&z->z);
  gatefree(z->gate);
  delete z;
}
