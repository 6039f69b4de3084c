#include "worker.h"

#include <new>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

#if defined(_WIN32)
struct GateImpl {
  SRWLOCK lock;
  CONDITION_VARIABLE cond;
};

unsigned __stdcall trampoline(void* p) {
#else
struct GateImpl {
  pthread_mutex_t lock;
  pthread_cond_t cond;
};

void* trampoline(void* p) {
#endif
  Worker* w = static_cast<Worker*>(p);
  w->job(w->arg);
  return 0;
}

static_assert(sizeof(GateImpl) <= sizeof(Gate::impl) &&
                  alignof(GateImpl) <= alignof(Gate),
              "a gate holds its lock in place");

GateImpl& impl(Gate& g) { return *reinterpret_cast<GateImpl*>(g.impl); }

}  // namespace

bool workerstart(Worker& w, void (*job)(void*), void* arg) {
  w.job = job;
  w.arg = arg;
  w.handle = nullptr;
#if defined(_WIN32)
  uintptr_t h = _beginthreadex(nullptr, 0, trampoline, &w, 0, nullptr);
  if (h != 0) w.handle = reinterpret_cast<void*>(h);
#else
  auto* t = new (std::nothrow) pthread_t;
  if (t == nullptr) return false;
  if (pthread_create(t, nullptr, trampoline, &w) == 0) {
    w.handle = t;
  } else {
    delete t;
  }
#endif
  return w.handle != nullptr;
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

void gateinit(Gate& g) {
  GateImpl* p = new (g.impl) GateImpl;
#if defined(_WIN32)
  InitializeSRWLock(&p->lock);
  InitializeConditionVariable(&p->cond);
#else
  pthread_mutex_init(&p->lock, nullptr);
  pthread_cond_init(&p->cond, nullptr);
#endif
}

void gatefree(Gate& g) {
#if !defined(_WIN32)
  pthread_mutex_destroy(&impl(g).lock);
  pthread_cond_destroy(&impl(g).cond);
#else
  (void)g;
#endif
}

#if defined(_WIN32)
void gatelock(Gate& g) { AcquireSRWLockExclusive(&impl(g).lock); }
void gateunlock(Gate& g) { ReleaseSRWLockExclusive(&impl(g).lock); }
void gatewait(Gate& g) {
  SleepConditionVariableSRW(&impl(g).cond, &impl(g).lock, INFINITE, 0);
}
void gatewake(Gate& g) { WakeAllConditionVariable(&impl(g).cond); }
#else
void gatelock(Gate& g) { pthread_mutex_lock(&impl(g).lock); }
void gateunlock(Gate& g) { pthread_mutex_unlock(&impl(g).lock); }
void gatewait(Gate& g) { pthread_cond_wait(&impl(g).cond, &impl(g).lock); }
void gatewake(Gate& g) { pthread_cond_broadcast(&impl(g).cond); }
#endif
