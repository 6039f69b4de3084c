// Whole conversions of both tools in both modes on an arbitrary raw file and
// small arbitrary counts, zero and negative ones included. Every generated
// file must be byte for byte what the test harness's oracle works out from
// the raw bytes and the counts.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "color.h"
#include "credit.h"
#include "front.h"
#include "gray.h"
#include "oracle.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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

  static Conversion const conversions[4] = {gray1bit2vhd, gray8bits2vhd,
                                            color1bit2vhd, color8bits2vhd};
  check(conversions[kind](columns, rows, "f") == 0);
  const std::vector<const RomName*> names =
      romnamesof(kind >= 2, kind % 2 == 0 ? '1' : '8');
  const int planes = int(names.size());
  for (int k = 0; k < planes; ++k) {
    const std::string name = names[k]->fileprefix + std::string("f.vhd");
    check(slurp(name) == expectedrom(*names[k], raw, planes, k, columns, rows,
                                     "f", pixromcredit));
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
  // The fuzzed counts make small files; a conversion that wrote without end
  // fails its write here instead of filling the disk.
  const rlimit limit{rlim_t{64} << 20, rlim_t{64} << 20};
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
      setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    std::abort();
  }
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
