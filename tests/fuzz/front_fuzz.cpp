// The front end on arbitrary argument texts: the counts must read exactly as
// strtoll reads them, clamped to 32 bits, and the mode must pick the right
// conversion with the counts and the base name passed on untouched.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "front.h"

namespace {

struct Call {
  int which;
  int32_t columns, rows;
  const char* base;
} lastcall;

int32_t one(int32_t columns, int32_t rows, const char* base) {
  lastcall = {1, columns, rows, base};
  return 0;
}

int32_t eight(int32_t columns, int32_t rows, const char* base) {
  lastcall = {8, columns, rows, base};
  return 0;
}

int32_t reference(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Four argument texts, separated by NUL bytes.
  std::vector<std::string> args(4);
  size_t k = 0;
  for (size_t i = 0; i < size && k < 4; ++i) {
    if (data[i] == 0) {
      ++k;
    } else {
      args[k] += static_cast<char>(data[i]);
    }
  }
  for (const std::string& a : args)
    check(arg2int(a.c_str()) == reference(a.c_str()));

  const char first = args[0].empty() ? '\0' : args[0][0];
  if (first != '1' && first != '8') return 0;  // no conversion runs there
  char* argv[] = {const_cast<char*>("tool"),
                  &args[0][0],
                  &args[1][0],
                  &args[2][0],
                  &args[3][0],
                  nullptr};
  lastcall = {0, 0, 0, nullptr};
  args2vhd(5, argv, one, eight);
  check(lastcall.which == (first == '1' ? 1 : 8));
  check(lastcall.columns == reference(args[1].c_str()));
  check(lastcall.rows == reference(args[2].c_str()));
  check(lastcall.base == argv[4]);
  return 0;
}
