// The locks under which runs replace their sets one after another: a lock
// file in each target folder, taken in a fixed order.
#ifndef PIXROM_IO_FOLDERLOCK_H_
#define PIXROM_IO_FOLDERLOCK_H_

#include <string>
#include <vector>

#include "commitsys.h"

/// The lock file's name in each folder.
constexpr char lockname[] = ".pixrom-lock";

/// A folder whose lock this run holds, by the prefix of its files ("" or
/// ending in a separator).
struct Held {
  std::string prefix;
  SysId id;
  int handle = -1;
};

struct Locks {
  std::vector<Held> held;
};

/// Whether the folder of that identity is among the locks.
bool holds(const Locks& l, const SysId& id);

/// Locks each distinct folder in the order of its identity, so that two
/// runs that share folders never wait for each other in a circle. Without
/// wait, a folder that another run holds makes it give up (busy). False
/// when a lock cannot be taken; then none is held. True with the signals
/// held, so that no signal can leave a lock file behind: the caller lets
/// them through again after unlockfolders. Only a wait for another run
/// lets a signal end the run meanwhile.
bool lockfolders(const std::vector<std::string>& prefixes, Locks& l,
                 bool wait = true, bool* busy = nullptr,
                 const Locks* already = nullptr);

/// Removes each lock file and lets the next run in, latest first.
void unlockfolders(Locks& l);

/// Makes the names in each locked folder reach the device, when sync.
void syncfolders(const Locks& l, bool sync);

#endif  // PIXROM_IO_FOLDERLOCK_H_
