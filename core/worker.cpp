#include "worker.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

#if defined(_WIN32)
unsigned __stdcall trampoline(void* p) {
#else
void* trampoline(void* p) {
#endif
  Worker* w = static_cast<Worker*>(p);
  w->job(w->arg);
  return 0;
}

}  // namespace

void workerstart(Worker& w, void (*job)(void*), void* arg) {
  w.job = job;
  w.arg = arg;
  w.handle = nullptr;
#if defined(_WIN32)
  uintptr_t h = _beginthreadex(nullptr, 0, trampoline, &w, 0, nullptr);
  if (h != 0) {
    w.handle = reinterpret_cast<void*>(h);
    return;
  }
#else
  auto* t = new pthread_t;
  if (pthread_create(t, nullptr, trampoline, &w) == 0) {
    w.handle = t;
    return;
  }
  delete t;
#endif
  job(arg);
}

void workerjoin(Worker& w) {
  if (w.handle == nullptr) return;
#if defined(_WIN32)
  HANDLE h = static_cast<HANDLE>(w.handle);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
#else
  auto* t = static_cast<pthread_t*>(w.handle);
  pthread_join(*t, nullptr);
  delete t;
#endif
  w.handle = nullptr;
}
