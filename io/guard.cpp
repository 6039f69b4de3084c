#include "guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "commitsys.h"
#include "iomessages.h"

namespace {

// The temporary files that a fatal signal must remove. Each slot holds a
// copy of the name of its own, so that nothing the handler reads can move.
char* volatile temps[maxtemps];

void outofmemory() { guardnomemory(); }

}  // namespace

bool guardenlist(const std::string& temp) {
  for (int i = 0; i < maxtemps; ++i) {
    if (temps[i] == nullptr) {
      temps[i] = strdup(temp.c_str());
      return temps[i] != nullptr;
    }
  }
  return false;
}

bool guardlisted(const std::string& temp) {
  for (int i = 0; i < maxtemps; ++i) {
    const char* t = temps[i];
    if (t != nullptr && temp == t) return true;
  }
  return false;
}

void guarddelist(const std::string& temp) {
  for (int i = 0; i < maxtemps; ++i) {
    char* t = temps[i];
    if (t != nullptr && temp == t) {
      temps[i] = nullptr;
      std::free(t);
      return;
    }
  }
}

// Async-signal-safe: it only reads the registry and removes names.
void guardsweep() {
  for (int i = 0; i < maxtemps; ++i) {
    char* t = temps[i];
    if (t != nullptr) sysremovenow(t);
  }
}

void guardnomemory() {
  sysholdsignals();
  guardsweep();
  std::fputs(msgmemory, stdout);
  std::fflush(stdout);
  std::_Exit(1);
}

void commitguard() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  sysguard(guardsweep);
  std::set_new_handler(outofmemory);
}

SignalHold::SignalHold() { sysholdsignals(); }
SignalHold::~SignalHold() { sysreleasesignals(); }

SignalGap::SignalGap() { sysopengap(); }
SignalGap::~SignalGap() { sysclosegap(); }
