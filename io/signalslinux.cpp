// The fatal signals of the all-or-nothing outputs on Linux: a handler that
// removes the temporary files first on every signal that would end the
// process, and the holds that keep them back while a set is replaced.
#include <pthread.h>

#include <csignal>

#include "commitsys.h"

namespace {

// Every signal whose default action ends the process and that a handler
// may catch. SIGPIPE and SIGXFSZ are left out: they are ignored, so that a
// broken pipe and an exceeded size limit become write errors.
const int fatalsignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
    SIGBUS,    SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM,
    SIGTERM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

sigset_t fatalset() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : fatalsignals) sigaddset(&set, sig);
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
  return set;
}

// The mask from before the outermost hold, and how deep the holds go.
sigset_t savedmask;
int holddepth = 0;

void (*fatalhook)() = nullptr;

extern "C" void sweep(int sig) {
  if (fatalhook != nullptr) fatalhook();
  // Then the end the signal would have brought: it is delivered again, at
  // its default, as soon as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Only a signal at its default is caught: one that the caller ignores
// (nohup) stays ignored, and a handler of someone else's (a sanitizer's)
// stays in place.
void catchsignal(int sig, const sigset_t& mask) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  if ((old.sa_flags & SA_SIGINFO) != 0) return;
  struct sigaction act {};
  act.sa_handler = sweep;
  act.sa_mask = mask;
  sigaction(sig, &act, nullptr);
}

}  // namespace

void sysguard(void (*onfatal)()) {
  fatalhook = onfatal;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const sigset_t mask = fatalset();
  for (int sig : fatalsignals) catchsignal(sig, mask);
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catchsignal(sig, mask);
#endif
}

void sysholdsignals() {
  if (holddepth++ > 0) return;
  const sigset_t fatal = fatalset();
  pthread_sigmask(SIG_BLOCK, &fatal, &savedmask);
}

void sysreleasesignals() {
  if (--holddepth > 0) return;
  pthread_sigmask(SIG_SETMASK, &savedmask, nullptr);
}

void sysopengap() {
  if (holddepth > 0) pthread_sigmask(SIG_SETMASK, &savedmask, nullptr);
}

void sysclosegap() {
  if (holddepth == 0) return;
  const sigset_t fatal = fatalset();
  pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
}
