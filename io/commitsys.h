// What the all-or-nothing outputs need of the platform: one implementation
// for Linux, one for Windows. Only commit.cpp uses these.
#ifndef PIXROM_IO_COMMITSYS_H_
#define PIXROM_IO_COMMITSYS_H_

#include <string>
#include <vector>

/// Temporary and backup names start with this. No tool gives an output of
/// its own such a name: theirs all end in ".vhd" or ".raw".
constexpr char tempprefix[] = ".pixrom-";

/// What a name leads to before a run replaces it.
struct SysExisting {
  bool exists = false;
  bool special = false;  // not a regular file: written in place
  unsigned mode = 0;
  unsigned uid = 0, gid = 0;
};

/// The earlier file of a target while its set is replaced: a second name
/// for it, or the file itself moved aside where that is not possible.
struct SysBackup {
  std::string name;  // empty: no earlier file, or none kept yet
  bool moved = false;
};

/// The lock under which one process replaces its set.
struct SysLock {
  std::vector<int> fds;
  void* handle = nullptr;
};

void sysguard();

/// Holds back, and then lets through again, every signal that the guard
/// catches; the two calls pair up on one thread.
void sysholdsignals();
void sysreleasesignals();

/// Follows the name to the file that a run replaces, and says whether it
/// can be: false when it cannot be created or replaced.
bool sysinspect(const std::string& name, std::string& target, SysExisting& old);

int sysopeninplace(const std::string& name);

/// Creates a new file under path plus a random suffix, which it appends.
int sysmaketemp(std::string& path);

/// Gives the temporary file what the earlier one had; false when a step
/// that the system should allow fails.
bool syskeepmeta(int fd, const std::string& temp, const std::string& target,
                 const SysExisting& old);

bool sysclose(int fd, const std::string& temp);
void sysremove(const std::string& path);

/// Async-signal-safe removal, for the signal handler.
void sysremovenow(const char* path);

/// Keeps the target's earlier file, if any, under a backup name.
bool sysbackup(const std::string& target, SysBackup& b);

/// Puts the temporary file in the target's place.
bool sysreplace(const std::string& temp, const std::string& target,
                const SysBackup& b);

/// Undoes sysbackup, and sysreplace when `replaced`.
void sysrestore(const std::string& target, const SysBackup& b, bool replaced);

void sysdropbackup(const SysBackup& b);

/// Takes the lock for a set whose files replace these targets.
SysLock syslock(const std::vector<std::string>& targets);
void sysunlock(SysLock& l);

/// Removes every registered temporary file; defined in commit.cpp.
void syssweep();

#endif  // PIXROM_IO_COMMITSYS_H_
