#include "tee.h"

#include <cassert>
#include <cstring>
#include <new>

#include "blockio.h"
#include "worker.h"

// The shared blocks go round teeslots slots, block i in slot i % teeslots,
// under one rule: at most teeslots blocks run ahead of the slowest reader.
// - teerun fills a slot only once its busy count is 0, that is once every
//   reader still running has given back the block that was there, and on
//   publishing the new block counts every such reader as a user of it.
// - A reader takes the blocks in order and gives back the one it holds as
//   it takes the next (teetake), so block i + teeslots waits for the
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

namespace {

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

}  // namespace

bool teetake(BlockReader& r) {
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
