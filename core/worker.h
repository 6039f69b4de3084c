// A second thread of control for one job, on POSIX threads or on Windows'
// own, since the Windows toolchain's C++ library has no std::thread.
#ifndef PIXROM_CORE_WORKER_H_
#define PIXROM_CORE_WORKER_H_

struct Worker {
  void (*job)(void*) = nullptr;
  void* arg = nullptr;
  void* handle = nullptr;  // the platform's thread, while one runs
};

/// Runs job(arg) on a new thread; when none can be started it runs it here
/// and now. Either way workerjoin waits for it.
void workerstart(Worker& w, void (*job)(void*), void* arg);

/// Waits until the job has finished.
void workerjoin(Worker& w);

#endif  // PIXROM_CORE_WORKER_H_
