/*
 * Splits a PNG byte stream into chunks and runs the IDAT data through zlib's inflate, discarding
 * the pixels and keeping just whether the stream ended without damage. zcheckfeed copies IDAT
 * bytes into blocks, send queues them in a ring guarded by lock, and the thread in work inflates
 * them in order. zcheckended pushes out the last partial block and joins the thread before it
 * reads the verdict, so it must come after the last feed; zcheckfree comes last.
 */
#include "zcheck.h"

#include <pthread.h>
#include <zlib.h>

#include <cstring>
#include <new>

namespace {

constexpr size_t blockbytes = size_t{256} * 1024;
constexpr int queued = 4;  // blocks on their way to the thread, at most

}  // namespace

struct ZCheck {
  z_stream z{};
  bool inflating = false;  // inflateInit succeeded
  bool ended = false;      // Z_STREAM_END, the checksum checked
  bool failed = false;     // inflate found damage, or data came after
  unsigned char out[32 * 1024];

  // The chunk being read: its header collected, then its data and CRC.
  unsigned char head[8];
  size_t headheld = 0;
  uint32_t left = 0;  // bytes of data and CRC still to come
  uint32_t data = 0;  // of those, data bytes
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
  pthread_t thread{};
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

namespace {

// Blocks must arrive in stream order, since z carries inflate's state from one to the next. Each
// pass overwrites out, as only the return code matters.
void inflateblock(ZCheck& z, unsigned char* bytes, size_t n) {
  if (z.failed || !z.inflating) {
    z.failed = true;
    return;
  }
  if (z.ended) {
    // An empty block is no damage here: without a thread, send keeps its emptied block, and stop
    // may send that again with length 0.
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

void* work(void* arg) {
  ZCheck& z = *static_cast<ZCheck*>(arg);
  pthread_mutex_lock(&z.lock);
  for (;;) {
    while (z.count == 0 && !z.closed) pthread_cond_wait(&z.changed, &z.lock);
    if (z.count == 0) break;
    unsigned char* block = z.blocks[z.first];
    const size_t n = z.lengths[z.first];
    pthread_mutex_unlock(&z.lock);
    inflateblock(z, block, n);
    pthread_mutex_lock(&z.lock);
    delete[] block;
    // The slot is released only after inflating, so count still includes the block in work and
    // send cannot overwrite it.
    z.first = (z.first + 1) % queued;
    --z.count;
    pthread_cond_broadcast(&z.changed);
  }
  pthread_mutex_unlock(&z.lock);
  return nullptr;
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
  pthread_mutex_lock(&z.lock);
  while (z.count == queued) pthread_cond_wait(&z.changed, &z.lock);
  // The next free slot, wrapping round: with first 3 and count 2 it is 5 % 4 = 1.
  z.blocks[(z.first + z.count) % queued] = z.filling;
  z.lengths[(z.first + z.count) % queued] = z.filled;
  ++z.count;
  pthread_cond_broadcast(&z.changed);
  pthread_mutex_unlock(&z.lock);
  // The thread now owns the block and deletes it; take allocates another when more data comes.
  z.filling = nullptr;
  z.filled = 0;
}

void take(ZCheck& z, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    if (z.filling == nullptr) {
      z.filling = new (std::nothrow) unsigned char[blockbytes];
      if (z.filling == nullptr) {
        z.failed = true;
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
  // The partial block goes in before closed is set, because the thread quits once the ring is
  // empty and closed. After the join, ended and failed can be read without the lock. A second
  // call, from zcheckfree, returns at once.
  send(z);
  pthread_mutex_lock(&z.lock);
  z.closed = true;
  pthread_cond_broadcast(&z.changed);
  pthread_mutex_unlock(&z.lock);
  if (z.threaded) pthread_join(z.thread, nullptr);
  z.threaded = false;
}

}  // namespace

ZCheck* zcheckopen() {
  ZCheck* z = new (std::nothrow) ZCheck;
  if (z == nullptr) return nullptr;
  z->inflating = inflateInit(&z->z) == Z_OK;
  z->threaded = pthread_create(&z->thread, nullptr, work, z) == 0;
  return z;
}

void zcheckfeed(ZCheck* z, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    if (z->signature > 0) {
      const size_t m = n < z->signature ? n : z->signature;
      z->signature -= m;
      bytes += m;
      n -= m;
    } else if (z->left == 0) {
      // A header may be split between calls: if 3 bytes came before, at most 5 are taken now.
      const size_t m = n < 8 - z->headheld ? n : 8 - z->headheld;
      std::memcpy(z->head + z->headheld, bytes, m);
      z->headheld += m;
      bytes += m;
      n -= m;
      if (z->headheld == 8) {
        z->headheld = 0;
        z->data = be32(z->head);
        // The CRC's 4 bytes follow the data and are skipped unchecked. A chunk of 8192 data bytes
        // gives left 8196; one without data still gives 4.
        z->left = z->data + 4;
        z->idat = std::memcmp(z->head + 4, "IDAT", 4) == 0;
      }
    } else {
      const size_t m = n < z->left ? n : z->left;
      if (z->idat && z->data > 0) {
        // Keeps the CRC out of the stream: with data 10, left 14 and 12 bytes at hand, 10 go to
        // take and 2 are passed over.
        const size_t d = m < z->data ? m : z->data;
        take(*z, bytes, d);
        z->data -= uint32_t(d);
      } else if (z->data > 0) {
        z->data -= uint32_t(m < z->data ? m : z->data);
      }
      z->left -= uint32_t(m);
      bytes += m;
      n -= m;
    }
  }
}

bool zcheckended(ZCheck* z) {
  stop(*z);
  return z->ended && !z->failed;
}

void zcheckfree(ZCheck* z) {
  if (z == nullptr) return;
  stop(*z);
  for (int i = 0; i < z->count; ++i)
    delete[] z->blocks[(z->first + i) % queued];
  delete[] z->filling;
  if (z->inflating) inflateEnd(&z->z);
  pthread_mutex_destroy(&z->lock);
  pthread_cond_destroy(&z->changed);
  delete z;
}
