#include "front.h"

#include <cstdio>

#include "messages.h"

namespace {

void printusage(const char* name) {
  std::printf(usagelines[0], name);
  for (size_t i = 1; i < sizeof usagelines / sizeof usagelines[0]; ++i) {
    std::fputs(usagelines[i], stdout);
  }
}

// atoi's notion of white space in the C locale.
bool isblankchar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

int32_t arg2int(const char* text) {
  const char* p = text;
  while (isblankchar(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Accumulate the magnitude with a ceiling one past INT32_MAX, so that the
  // negative end of the range stays reachable and nothing can overflow.
  const int64_t ceiling = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > ceiling) magnitude = ceiling;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int32_t args2vhd(int argc, char** argv, Conversion onebit,
                 Conversion eightbit) {
  if (argc != 5) {
    // Some platforms may start a program with no invocation name at all.
    printusage(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    return stdoutstatus(1);
  }
  Conversion chosen = nullptr;
  if (argv[1][0] == '1') chosen = onebit;
  if (argv[1][0] == '8') chosen = eightbit;
  if (chosen == nullptr) {
    std::fputs(msgmode, stdout);
    return stdoutstatus(1);
  }
  return stdoutstatus(chosen(arg2int(argv[2]), arg2int(argv[3]), argv[4]));
}
