// Waits with a deadline, so that a test of a run that hangs fails rather
// than stalls: a run killed when it outlives its time, and a FIFO fed only
// while its reader keeps up.
#ifndef PIXROM_TESTS_CLI_DEADLINE_H_
#define PIXROM_TESTS_CLI_DEADLINE_H_

#include <chrono>
#include <string>

#include "harness.h"

using Deadline = std::chrono::steady_clock::time_point;

/// The moment that many seconds from now.
Deadline secondsfromnow(int seconds);

/// finish(), with SIGKILL for a run that has not ended after `seconds`.
Outcome finishwithin(Running& r, int seconds);

/// Opens a FIFO for writing once a reader has opened it; -1 at the
/// deadline.
int openfeed(const std::string& fifo, Deadline until);

/// Writes all of bytes to a FIFO; false when the deadline comes first or
/// the reader has gone.
bool feed(int fd, const std::string& bytes, Deadline until);

/// Waits until the folder holds at least n names that leftovers() counts;
/// false at the deadline.
bool awaitleftovers(const std::string& dir, size_t n, Deadline until);

/// A child process that holds a lock (flock) on the file, made when
/// missing and given to `owner` (-1: as it is), for `ms` milliseconds, as
/// another run would; returned once the lock is held, -1 on failure.
/// releaselock() ends it at once.
int holdlock(const std::string& path, int owner, int ms);
void releaselock(int pid);

#endif  // PIXROM_TESTS_CLI_DEADLINE_H_
