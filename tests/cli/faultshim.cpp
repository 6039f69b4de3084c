// Failures on demand for the tools, loaded with LD_PRELOAD. PIXROM_FAIL
// holds comma-separated rules:
//   rename:NAME      the first rename onto a file named NAME fails (EIO)
//   slowrename:NAME  the first rename onto NAME first makes the file
//                    "renombrando" in the working folder and waits half a
//                    second, so that a test can send a signal meanwhile
//   close:K          the K-th close of a temporary file fails (EIO), though
//                    the descriptor is closed, as Linux does
//   closeread:SUFFIX every close of a file whose name ends in SUFFIX and
//                    that was opened for reading only fails (EIO), the
//                    descriptor closed, as a network file system may
//   pthread_create:K the K-th thread cannot be started (EAGAIN)
//   memalign:BYTES   every page-aligned allocation of BYTES or more fails
//   memalignis:BYTES every page-aligned allocation of exactly BYTES fails
//   fchmod           every fchmod fails (EPERM)
//   link             every hard link fails (EPERM), as on a file system
//                    without them
//   killlink:K       the K-th hard link ends the process with SIGKILL
//   killrename:K     the K-th rename ends the process with SIGKILL
//   renamefail:K     every rename from the K-th on fails (EIO), as on a file
//                    system that turns read-only
//   unlink           every removal of a temporary file or backup fails (EIO)
//   killunlink:K     the K-th removal of a temporary file or backup ends the
//                    process with SIGKILL
//   flock            every flock fails (ENOLCK)
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool istemp(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  // The folder's lock and journal are no temporary files.
  return std::strstr(path, "/.pixrom-") != nullptr &&
         std::strstr(path, "/.pixrom-lock") == nullptr &&
         std::strstr(path, "/.pixrom-journal") == nullptr;
}

// Whether fd is open for reading only on a file whose name ends in suffix.
bool isreadof(int fd, const std::string& suffix) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0 || static_cast<size_t>(n) < suffix.size()) return false;
  return std::string(path, static_cast<size_t>(n))
             .compare(static_cast<size_t>(n) - suffix.size(), suffix.size(),
                      suffix) == 0;
}

std::atomic<int> closes{0}, threads{0}, links{0}, renames{0}, unlinks{0};

// Ends the process at the K-th call of a rule's kind.
void killat(const char* name, std::atomic<int>& calls) {
  const char* k = rule(name);
  if (k != nullptr && ++calls == std::atoi(k)) kill(getpid(), SIGKILL);
}
std::atomic<bool> renamed{false}, slowed{false};

int real_close(int fd) {
  static auto real = next<int (*)(int)>("close");
  return real(fd);
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  killat("killrename", renames);
  const char* from2 = rule("renamefail");
  static std::atomic<int> all{0};
  if (from2 != nullptr && ++all >= std::atoi(from2)) {
    errno = EIO;
    return -1;
  }
  const std::string name = ruletext("rename");
  const char* slash = std::strrchr(to, '/');
  const char* base = slash != nullptr ? slash + 1 : to;
  if (!name.empty() && name == base && !renamed.exchange(true)) {
    errno = EIO;
    return -1;
  }
  const std::string slow = ruletext("slowrename");
  if (!slow.empty() && slow == base && !slowed.exchange(true)) {
    const int fd = open("renombrando", O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) real_close(fd);
    usleep(500000);
  }
  return real(from, to);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  const char* k = rule("close");
  if (k != nullptr && istemp(fd) && ++closes == std::atoi(k)) {
    real(fd);
    errno = EIO;
    return -1;
  }
  const std::string read = ruletext("closeread");
  if (!read.empty() && isreadof(fd, read)) {
    real(fd);
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*),
                   void* arg) {
  static auto real =
      next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
          "pthread_create");
  const char* k = rule("pthread_create");
  if (k != nullptr && ++threads == std::atoi(k)) return EAGAIN;
  return real(t, a, f, arg);
}

int posix_memalign(void** p, size_t align, size_t bytes) {
  static auto real = next<int (*)(void**, size_t, size_t)>("posix_memalign");
  const char* least = rule("memalign");
  if (least != nullptr && bytes >= std::strtoull(least, nullptr, 10)) {
    return ENOMEM;
  }
  const char* exact = rule("memalignis");
  if (exact != nullptr && bytes == std::strtoull(exact, nullptr, 10)) {
    return ENOMEM;
  }
  return real(p, align, bytes);
}

int fchmod(int fd, mode_t mode) {
  static auto real = next<int (*)(int, mode_t)>("fchmod");
  if (rule("fchmod") != nullptr) {
    errno = EPERM;
    return -1;
  }
  return real(fd, mode);
}

int link(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("link");
  killat("killlink", links);
  if (rule("link") != nullptr) {
    errno = EPERM;
    return -1;
  }
  return real(from, to);
}

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  const bool temp = std::strstr(path, ".pixrom-") != nullptr &&
                    std::strstr(path, ".pixrom-lock") == nullptr &&
                    std::strstr(path, ".pixrom-journal") == nullptr;
  if (temp) killat("killunlink", unlinks);
  if (temp && rule("unlink") != nullptr) {
    errno = EIO;
    return -1;
  }
  return real(path);
}

int flock(int fd, int op) {
  static auto real = next<int (*)(int, int)>("flock");
  if (rule("flock") != nullptr) {
    errno = ENOLCK;
    return -1;
  }
  return real(fd, op);
}

}  // extern "C"
