/*
 * Bounds the tests' waits by the steady clock, which changes to the system time do not move. A
 * watchdog thread limits a run's end, while polling loops open a FIFO, fill it and watch for
 * temporary files.
 */
#include "deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using std::chrono::steady_clock;

Deadline secondsfromnow(int seconds) {
  return steady_clock::now() + std::chrono::seconds(seconds);
}

Outcome finishwithin(Running& r, int seconds) {
  std::mutex m;
  std::condition_variable done;
  bool ended = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!done.wait_for(lock, std::chrono::seconds(seconds),
                       [&] { return ended; })) {
      kill(r.pid, SIGKILL);
    }
  });
  Outcome o = finish(r);
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under the mutex, so the wake-up cannot slip between the watchdog's test of the flag and
    // its sleep.
    ended = true;
  }
  done.notify_one();
  watchdog.join();
  return o;
}

int openfeed(const std::string& fifo, Deadline until) {
  while (steady_clock::now() < until) {
    // A blocking open would wait for a reader past the deadline; this one fails with ENXIO until
    // one comes, and leaves the descriptor non-blocking for feed().
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0 || errno != ENXIO) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

bool feed(int fd, const std::string& bytes, Deadline until) {
  size_t done = 0;
  while (fd >= 0 && done < bytes.size() && steady_clock::now() < until) {
    pollfd p{fd, POLLOUT, 0};
    // Slices of 100 ms bring the loop back to its deadline while the pipe stays full.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // reader gone
  }
  return done == bytes.size();
}

bool awaitleftovers(const std::string& dir, size_t n, Deadline until) {
  while (leftovers(dir).size() < n) {
    if (steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
