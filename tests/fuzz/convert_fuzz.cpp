// Whole conversions of both tools in both modes on an arbitrary raw file and
// small arbitrary counts, zero and negative ones included. Every generated
// file must be the prologue, exactly the expected entries, each of the right
// width and spelling its samples, then the epilogue, and nothing else.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bits.h"
#include "color.h"
#include "front.h"
#include "gray.h"
#include "memfile.h"
#include "variants.h"
#include "writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string captured(void (*write)(BlockWriter&, const void*),
                     const void* arg) {
  MemFile m;
  write(m.stream, arg);
  return memtext(m);
}

struct Geometry {
  const RomVariant* variant;
  int32_t rows, columns, width;
};

void writeprologue(BlockWriter& out, const void* arg) {
  const Geometry* g = static_cast<const Geometry*>(arg);
  romprologue(out, *g->variant, g->rows, g->columns, g->width, "f");
}

void writeepilogue(BlockWriter& out, const void* arg) {
  romepilogue(out, *static_cast<const RomVariant*>(arg));
}

// Reads one entry at text[at]: the quoted characters, then its terminator.
std::string entry(const std::string& text, size_t& at, bool last) {
  check(text.compare(at, 8, "       \"") == 0);
  at += 8;
  size_t close = text.find('"', at);
  check(close != std::string::npos);
  std::string bits = text.substr(at, close - at);
  at = close + 1;
  const char* end = last ? "\n" : ",\n";
  check(text.compare(at, std::char_traits<char>::length(end), end) == 0);
  at += std::char_traits<char>::length(end);
  return bits;
}

void checkfile(const std::string& text, const Geometry& g,
               const std::string& raw, int planes, int plane) {
  auto sample = [&](int64_t pixel) {
    size_t i = size_t(pixel) * planes + plane;
    return i < raw.size() ? uint8_t(raw[i]) : uint8_t(255);
  };
  const std::string head = captured(writeprologue, &g);
  check(text.compare(0, head.size(), head) == 0);
  size_t at = head.size();
  const bool rowrom = g.variant->wordkind == WordKind::row;
  const int64_t entries = g.rows <= 0      ? 0
                          : rowrom         ? g.rows
                          : g.columns <= 0 ? 0
                                           : int64_t(g.rows) * g.columns;
  for (int64_t e = 0; e < entries; ++e) {
    std::string bits = entry(text, at, e == entries - 1);
    if (rowrom) {
      check(int64_t(bits.size()) == std::max<int32_t>(g.columns, 0));
      for (size_t c = 0; c < bits.size(); ++c) {
        check(bits[c] == (sample(e * g.columns + c) >= 128 ? '1' : '0'));
      }
    } else {
      check(bits.size() == 8);
      int value = 0;
      for (char b : bits) {
        check(b == '0' || b == '1');
        value = value * 2 + (b - '0');
      }
      check(value == sample(e));
    }
  }
  check(text.substr(at) == captured(writeepilogue, g.variant));
}

// The folder each input is converted in; the fuzzer's own folder is left
// as it is between inputs, since it reads and writes the corpus by relative
// names.
char scratch[] = "/tmp/pixrom-fuzz-XXXXXX";
int home = -1;

void convertone(const uint8_t* data, size_t size) {
  const int kind = data[0] & 3;
  const int32_t columns = int8_t(data[1]) % 24;
  const int32_t rows = int8_t(data[2]) % 24;
  const std::string raw(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::ofstream("f.raw", std::ios::binary) << raw;

  static const VariantKey keys[4][3] = {{gray1, gray1, gray1},
                                        {gray8, gray8, gray8},
                                        {red1, green1, blue1},
                                        {red8, green8, blue8}};
  static conversion const conversions[4] = {gray1bit2vhd, gray8bits2vhd,
                                            color1bit2vhd, color8bits2vhd};
  check(conversions[kind](columns, rows, "f") == 0);
  const int planes = kind < 2 ? 1 : 3;
  const bool rowrom = kind % 2 == 0;
  const int32_t n = rowrom ? rows : int32_t(uint32_t(rows) * uint32_t(columns));
  for (int k = 0; k < planes; ++k) {
    const RomVariant& v = romvariants[keys[kind][k]];
    const std::string name = patternfill(v.filepattern, "f");
    checkfile(slurp(name), {&v, rows, columns, addrbits(n)}, raw, planes, k);
    std::remove(name.c_str());
  }
}

// The scratch folder goes when the fuzzer ends, found or not.
void cleanup() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || mkdtemp(scratch) == nullptr) std::abort();
  std::atexit(cleanup);
  // The geometry reports go nowhere.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  if (chdir(scratch) != 0) std::abort();
  convertone(data, size);
  if (fchdir(home) != 0) std::abort();
  return 0;
}
