/*
 * Turns a side's text into a number, and loads a raw file only if its size is exactly the one
 * asked for, printing the reason otherwise.
 */
#include "rawread.h"

#include <cstdio>

#include "blockio.h"
#include "console.h"
#include "iomessages.h"
#include "memtexts.h"

int32_t sidecount(const char* text) {
  int32_t v = 0;
  if (*text == '\0') return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + (*p - '0');
    // Tested after each digit, so v never passes 655359 and cannot overflow, however long the
    // text.
    if (v > 65535) return 0;
  }
  return v;
}

bool readexact(const std::string& name, size_t want,
               std::vector<unsigned char>& data, const char* modekey,
               int columns, int rows) {
  const int fd = rawopen(name.c_str());
  if (fd < 0) {
    std::printf(msgrawopen, name.c_str());
    std::fputs(msgrawhint, stdout);
    return false;
  }
  data.assign(want, 0);
  long long have = 0;
  unsigned char spare[65536];
  for (;;) {
    const size_t at = static_cast<size_t>(have);
    // Once want bytes are in, the rest goes to spare and is only counted. Even a file of the right
    // size needs one more read, which returns 0 and proves that it ends there.
    unsigned char* into = at < want ? data.data() + at : spare;
    const size_t room = at < want ? want - at : sizeof spare;
    const long n = sysread(fd, into, room);
    if (n <= 0) {
      if (n < 0) have = -1;
      break;
    }
    have += n;
  }
  if (fdclose(fd) != 0) have = -1;
  if (have < 0) {
    std::printf(msgread, name.c_str());
    return false;
  }
  if (static_cast<size_t>(have) != want) {
    std::printf(msgrawsize, name.c_str(), have, columns, rows, modekey,
                static_cast<long long>(want));
    return false;
  }
  return true;
}
