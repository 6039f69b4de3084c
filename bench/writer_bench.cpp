// Entries per second of the writer's per-sample operations, into a block
// writer whose bytes go to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "writer.h"

namespace {

struct Sink {
  BlockWriter out;
  Sink() {
    if (!writerinit(out, open("/dev/null", O_WRONLY))) std::abort();
  }
  ~Sink() {
    writerflush(out);
    close(out.fd);
    writerfree(out);
  }
};

void BM_pxlentry(benchmark::State& state) {
  Sink s;
  uint8_t sample = 0;
  for (auto _ : state) {
    pxlentry(s.out, sample++, false);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * pxlentrylen);
}
BENCHMARK(BM_pxlentry);

// One row entry of 1920 pixels: open, the bits, close.
void BM_rowentry(benchmark::State& state) {
  Sink s;
  uint8_t sample = 0;
  for (auto _ : state) {
    rowopen(s.out);
    for (int c = 0; c < 1920; ++c) rowbit(s.out, sample += 77);
    rowclose(s.out, false);
  }
  state.SetItemsProcessed(state.iterations() * 1920);
}
BENCHMARK(BM_rowentry);

}  // namespace
