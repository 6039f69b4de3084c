// The guard of a run's temporary files: a registry that a fatal signal,
// or an allocation that fails where nothing checks for it, empties by
// removing every file in it before the process ends.
#ifndef PIXROM_IO_GUARD_H_
#define PIXROM_IO_GUARD_H_

#include <string>

/// Most outputs that may be open at once, across all sets of a process.
constexpr int maxtemps = 16;

/// Readies the process for writing outputs, once, from main: a broken pipe
/// or an exceeded file size limit becomes a write error, every catchable
/// signal that would end the process removes the temporary files first
/// (one that the caller ignores stays ignored), and running out of memory
/// removes them, says so and ends with status 1. Later calls do nothing.
void commitguard();

/// Adds a temporary file; false when the registry is full or memory ran
/// out. Call with the signals held.
bool guardenlist(const std::string& temp);

/// Whether the temporary file is in the registry: one of this process's.
bool guardlisted(const std::string& temp);

/// Takes a temporary file out of the registry, once it has been removed or
/// has taken its place.
void guarddelist(const std::string& temp);

/// Removes every registered temporary file; async-signal-safe, for the
/// handlers of fatal signals.
void guardsweep();

/// Removes every registered temporary file, says that memory ran out and
/// ends the process with status 1.
[[noreturn]] void guardnomemory();

/// Holds the fatal signals back for as long as it lives (see
/// sysholdsignals), so that each hold is seen to end.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

/// Lets held signals through for as long as it lives: a wait for another
/// run may then be stopped.
class SignalGap {
 public:
  SignalGap();
  ~SignalGap();
  SignalGap(const SignalGap&) = delete;
  SignalGap& operator=(const SignalGap&) = delete;
};

#endif  // PIXROM_IO_GUARD_H_
