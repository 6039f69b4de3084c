// Threads of control and the one lock they share, on POSIX threads or on
// Windows' own, since the Windows toolchain's C++ library has no
// std::thread.
#ifndef PIXROM_IO_WORKER_H_
#define PIXROM_IO_WORKER_H_

struct Worker {
  void (*job)(void*) = nullptr;
  void* arg = nullptr;
  void* handle = nullptr;  // the platform's thread, while one runs
};

/// Runs job(arg) on a new thread; false when none can be started.
bool workerstart(Worker& w, void (*job)(void*), void* arg);

/// Waits until the job has finished; nothing when it never started.
void workerjoin(Worker& w);

/// A lock with a condition to wait for under it. It lives in place, so that
/// setting one up cannot fail.
struct Gate {
  alignas(16) unsigned char impl[128];
};

void gateinit(Gate& g);
void gatefree(Gate& g);
void gatelock(Gate& g);
void gateunlock(Gate& g);

/// Releases the lock until another thread calls gatewake, then takes it
/// again; callers wait in a loop on their own condition.
void gatewait(Gate& g);

/// Wakes every thread waiting on the gate.
void gatewake(Gate& g);

#endif  // PIXROM_IO_WORKER_H_
