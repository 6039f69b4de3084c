// Failures of the commit's own steps on demand, loaded into the tools with
// LD_PRELOAD. PIXROM_FAIL holds comma-separated rules:
//   samerandom:LIST  the draws of a name (getrandom calls of six bytes)
//                    numbered in LIST ("2", "1-3", "1+4", counted from 1)
//                    give zero bytes, so that the names drawn from them
//                    are the same each time; other callers (a sanitizer's
//                    runtime) are not counted
//   journal:CALL     every write, fsync or close (CALL) of a set's journal
//                    fails (EIO); a failed close still closes, as Linux's
//   tempsync         every fsync of a temporary file fails (EIO)
//   linkio           every hard link fails with EIO, as on a failing disk
//                    (not EPERM, as where there are no hard links)
//   fchown           every fchown fails (EPERM), as on a file system that
//                    squashes root; fchown:notsup with EOPNOTSUPP, as on
//                    one without owners (the kernel's vfat)
//   marked:K         the K-th flock of a temporary file finds it locked
//                    (EWOULDBLOCK), as when another run's clean-up has it
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value of a rule, or null when PIXROM_FAIL does not hold it.
const char* rule(const char* name) {
  const char* all = std::getenv("PIXROM_FAIL");
  const size_t n = std::strlen(name);
  for (const char* p = all; p != nullptr && *p != '\0';) {
    if (std::strncmp(p, name, n) == 0 &&
        (p[n] == ':' || p[n] == ',' || p[n] == '\0')) {
      return p[n] == ':' ? p + n + 1 : "";
    }
    p = std::strchr(p, ',');
    if (p != nullptr) ++p;
  }
  return nullptr;
}

std::string ruletext(const char* name) {
  const char* v = rule(name);
  if (v == nullptr) return "";
  const char* end = std::strchr(v, ',');
  return end != nullptr ? std::string(v, end) : std::string(v);
}

// Whether call k is among the LIST of a rule: items "N" or "N-M" joined
// by '+'.
bool listed(const std::string& list, long k) {
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('+', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    const size_t dash = item.find('-');
    const long from = std::atol(item.c_str());
    const long to =
        dash == std::string::npos ? from : std::atol(item.c_str() + dash + 1);
    if (k >= from && k <= to) return true;
    at = end + 1;
  }
  return false;
}

// The path a descriptor stands for, or "".
std::string pathof(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  return path;
}

bool isjournal(int fd) {
  return pathof(fd).find("/.pixrom-journal-") != std::string::npos;
}

// A temporary file or a backup: none of the commit's bookkeeping.
bool istemp(int fd) {
  const std::string p = pathof(fd);
  return p.find("/.pixrom-") != std::string::npos &&
         p.find("/.pixrom-journal") == std::string::npos &&
         p.find("/.pixrom-lock") == std::string::npos &&
         p.find("/.pixrom-temps") == std::string::npos;
}

bool failjournal(const char* call, int fd) {
  return ruletext("journal") == call && isjournal(fd);
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::atomic<long> draws{0}, marks{0};

}  // namespace

extern "C" {

ssize_t getrandom(void* buf, size_t n, unsigned flags) {
  static auto real = next<ssize_t (*)(void*, size_t, unsigned)>("getrandom");
  // Six bytes: the six letters of a temporary or backup name.
  if (n == 6 && rule("samerandom") != nullptr &&
      listed(ruletext("samerandom"), ++draws)) {
    std::memset(buf, 0, n);
    return static_cast<ssize_t>(n);
  }
  return real(buf, n, flags);
}

ssize_t write(int fd, const void* p, size_t n) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (rule("journal") != nullptr && failjournal("write", fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, p, n);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if ((rule("journal") != nullptr && failjournal("fsync", fd)) ||
      (rule("tempsync") != nullptr && istemp(fd))) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  if (rule("journal") != nullptr && failjournal("close", fd)) {
    real(fd);
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fchown(int fd, uid_t uid, gid_t gid) {
  static auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
  if (rule("fchown") != nullptr) {
    errno = ruletext("fchown") == "notsup" ? EOPNOTSUPP : EPERM;
    return -1;
  }
  return real(fd, uid, gid);
}

int link(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("link");
  if (rule("linkio") != nullptr) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

int flock(int fd, int op) {
  static auto real = next<int (*)(int, int)>("flock");
  const char* k = rule("marked");
  if (k != nullptr && istemp(fd) && ++marks == std::atol(k)) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return real(fd, op);
}

}  // extern "C"
