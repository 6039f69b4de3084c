/*
 * Bounds the waits of tests on other processes. The polling loops check a steady-clock Deadline
 * between short sleeps or polls, while finishwithin() leaves the timing to a second thread.
 * holdlock() forks a child to own a lock, and its pid must go to releaselock(), which ends and
 * reaps it.
 */
#include "deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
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
    // The predicate covers a run that ends before this wait begins, whose notify would otherwise
    // be missed.
    if (!done.wait_for(lock, std::chrono::seconds(seconds),
                       [&] { return ended; })) {
      kill(r.pid, SIGKILL);
    }
  });
  Outcome o = finish(r);
  {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
  }
  done.notify_one();
  watchdog.join();
  return o;
}

int openfeed(const std::string& fifo, Deadline until) {
  while (steady_clock::now() < until) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // ENXIO means that the FIFO has no reader yet; any other error returns -1 at once.
    if (fd >= 0 || errno != ENXIO) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

bool feed(int fd, const std::string& bytes, Deadline until) {
  size_t done = 0;
  while (fd >= 0 && done < bytes.size() && steady_clock::now() < until) {
    pollfd p{fd, POLLOUT, 0};
    // Slices of 100 ms bring the loop back to the deadline even when the reader stops reading.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // reader gone
  }
  return done == bytes.size();
}

bool awaitleftovers(const std::string& dir, size_t n, Deadline until) {
  // Counts before checking the time, so names already there give true even past the deadline.
  while (leftovers(dir).size() < n) {
    if (steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int holdlock(const std::string& path, int owner, int ms) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(ready[0]);
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || (owner >= 0 && fchown(fd, owner, owner) != 0) ||
        flock(fd, LOCK_EX) != 0) {
      _exit(1);
    }
    // Sent only once the lock is held; the lock goes when this process exits.
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(useconds_t(ms) * 1000);
    _exit(0);
  }
  // With this copy open, the read below would never see the end of the pipe.
  close(ready[1]);
  char x = 0;
  // The child's end closes when it exits: a child that failed reads as 0.
  const bool held = read(ready[0], &x, 1) == 1;
  close(ready[0]);
  if (!held) {
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void releaselock(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}
