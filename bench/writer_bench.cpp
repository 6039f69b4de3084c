// Entries per second of the writer's per-sample operations, into a stream
// with the tools' buffer size whose bytes go to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "writer.h"

namespace {

FILE* sink(std::vector<char>& buffer) {
  FILE* out = std::fopen("/dev/null", "w");
  buffer.resize(128 * 1024);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  return out;
}

void BM_pxlentry(benchmark::State& state) {
  std::vector<char> buffer;
  FILE* out = sink(buffer);
  uint8_t sample = 0;
  for (auto _ : state) {
    pxlentry(out, sample++, false);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * pxlentrylen);
  std::fclose(out);
}
BENCHMARK(BM_pxlentry);

// One row entry of 1920 pixels: open, the bits, close.
void BM_rowentry(benchmark::State& state) {
  std::vector<char> buffer;
  FILE* out = sink(buffer);
  uint8_t sample = 0;
  for (auto _ : state) {
    rowopen(out);
    for (int c = 0; c < 1920; ++c) rowbit(out, sample += 77);
    rowclose(out, false);
  }
  state.SetItemsProcessed(state.iterations() * 1920);
  std::fclose(out);
}
BENCHMARK(BM_rowentry);

}  // namespace
