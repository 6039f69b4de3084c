// The locks under which runs replace their sets one after another: a lock
// file in each target folder, taken in a fixed order. A lock that another
// run holds is waited for, with a word after a second, for at most a
// minute.
#ifndef PIXROM_IO_FOLDERLOCK_H_
#define PIXROM_IO_FOLDERLOCK_H_

#include <string>
#include <vector>

#include "commitsys.h"

/// The lock file's name in each folder, shared by every user's runs there.
constexpr char lockname[] = ".pixrom-lock";

/// The environment variable that sets, in whole seconds, how long a run
/// waits for another run's lock.
constexpr char lockwaitenv[] = "PIXROM_LOCK_WAIT";
constexpr int lockwaitdefault = 60;

/// A folder whose lock this run has, by the prefix of its files ("" or
/// ending in a separator).
struct FolderLock {
  std::string prefix;
  SysId id;
  int handle = -1;
};

struct Locks {
  std::vector<FolderLock> folders;
};

/// Whether the folder of that identity is among the locks.
bool haslock(const Locks& l, const SysId& id);

/// Locks each distinct folder in the order of its identity, so that two
/// runs that share folders never wait for each other in a circle. Without
/// wait, a folder that another run holds makes it give up (busy). False
/// when a lock cannot be taken, after a message that names it and why;
/// then none of these is held. Call with the signals held (SignalHold), so
/// that no signal can leave a lock file behind: only a wait for another run
/// lets a signal end the run meanwhile.
bool lockfolders(const std::vector<std::string>& prefixes, Locks& l,
                 bool wait = true, bool* busy = nullptr,
                 const Locks* already = nullptr);

/// Removes each lock file and lets the next run in, latest first.
void unlockfolders(Locks& l);

/// Makes the names in each locked folder reach the device, when sync.
void syncfolders(const Locks& l, bool sync);

/// How a name that should be a regular file is otherwise, for a message.
const char* kindtext(SysKind kind);

#endif  // PIXROM_IO_FOLDERLOCK_H_
