// Interrupted system calls on demand, loaded into the tools with
// LD_PRELOAD: every other read(2), write(2) and waiting flock(2) on a
// descriptor past standard error fails with EINTR before doing anything, as a
// call cut short by a signal's handler does. A tool must try again and come out
// with the same files as a run that nothing interrupts.
#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<unsigned> calls{0};

bool interrupt(int fd) {
  if (fd <= 2 || (calls++ % 2) != 0) return false;
  errno = EINTR;
  return true;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (interrupt(fd)) return -1;
  return real(fd, buf, n);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (interrupt(fd)) return -1;
  return real(fd, buf, n);
}

extern "C" int flock(int fd, int op) {
  static const auto real = next<int (*)(int, int)>("flock");
  // Only a lock that waits can be interrupted.
  if ((op & LOCK_NB) == 0 && interrupt(fd)) return -1;
  return real(fd, op);
}
