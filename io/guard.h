// The guard of a run's temporary files: a registry that a fatal signal,
// or an allocation that fails where nothing checks for it, empties by
// removing every file in it before the process ends.
#ifndef PIXROM_IO_GUARD_H_
#define PIXROM_IO_GUARD_H_

#include <string>

/// Adds a temporary file; false when the registry is full or memory ran
/// out. Call with the signals held.
bool guardenlist(const std::string& temp);

/// Takes a temporary file out of the registry, once it has been removed or
/// has taken its place.
void guarddelist(const std::string& temp);

/// Removes every registered temporary file, says that memory ran out and
/// ends the process with status 1.
[[noreturn]] void guardnomemory();

#endif  // PIXROM_IO_GUARD_H_
