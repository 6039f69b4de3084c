// What the all-or-nothing outputs need of the system: the system calls
// alone, one file for Linux and one for Windows, chosen by the build. The
// policy (names, retries, backups, the journal, the locks' order) is
// commit.cpp's; only it and the guard use these.
#ifndef PIXROM_IO_COMMITSYS_H_
#define PIXROM_IO_COMMITSYS_H_

#include <cstdint>
#include <string>
#include <vector>

/// Temporary and backup names start with this. No tool gives an output of
/// its own such a name: theirs all end in ".vhd" or ".raw".
constexpr char tempprefix[] = ".pixrom-";

/// What a name leads to before a run replaces it.
struct SysExisting {
  bool exists = false;
  bool special = false;  // not a regular file: written in place
  int ownfd = -1;        // one of the process's own descriptors: written there
  unsigned mode = 0;
  unsigned uid = 0, gid = 0;
};

/// Which file a name stands for, whatever its name: device and inode, or a
/// volume and file index; and whose it is (0 where files have no owner).
struct SysId {
  uint64_t dev = 0, ino = 0;
  unsigned uid = 0;
  bool known = false;
};
inline bool operator==(const SysId& a, const SysId& b) {
  return a.known && b.known && a.dev == b.dev && a.ino == b.ino;
}

/// The outcome of a step that may find its name taken.
enum class SysMade { made, taken, failed };

/// What a name is, links not followed.
enum class SysKind {
  missing,
  regular,
  folder,
  link,
  fifo,
  device,
  other,
  failed
};

/// Catches every signal that would end the process, so that `onfatal`
/// (async-signal-safe) runs first.
void sysguard(void (*onfatal)());

/// Holds back, and then lets through again, every signal that the guard
/// catches; the two calls pair up on one thread, and pairs nest.
void sysholdsignals();
void sysreleasesignals();

/// Lets the held signals through for a while (a wait for another run),
/// and then holds them again; nothing when none are held.
void sysopengap();
void sysclosegap();

/// Follows the name to the file that a run replaces, and says whether it
/// can be: false when it cannot be created or replaced.
bool sysinspect(const std::string& name, std::string& target, SysExisting& old);

/// Opens what the name leads to for writing in place: one of our own
/// descriptors as it stands, anything else (a device, a FIFO) truncated.
int sysopeninplace(const std::string& name, const SysExisting& old);

/// Whether the process holds the file open for reading: its input.
bool sysisinput(const SysId& id);

/// Fills bytes from the system's random source.
void sysrandom(unsigned char* bytes, int n);

/// Creates a new file under exactly this name, for writing, with what any
/// new file in its folder gets (umask, default ACL, set-group-ID folder).
SysMade syscreatenew(const std::string& path, int& fd);

/// Marks a temporary file as in use for as long as the returned handle is
/// open, so that another run's clean-up leaves it alone, and makes sure
/// that the name still leads to it; -1 on failure (taken when another
/// run's clean-up had it first), and a handle that is no descriptor (-2)
/// where nothing is needed.
int syshold(int fd, const std::string& path, bool& taken);
void sysunhold(int hold);

/// Whether that mark stays on a file through its rename, so that it may be
/// renamed into place while still marked.
bool sysholdthroughrename();

/// Removes a temporary file that no process uses any more (see syshold),
/// while it is still the file of that identity; the mark is taken for the
/// removal, so that a run that marks a new file of that name in the same
/// instant finds it gone. True when it went.
bool sysremoveabandoned(const std::string& path, const SysId& id);

/// Gives the temporary file what the earlier one had; false when a step
/// that the system should allow fails.
bool syskeepmeta(int fd, const std::string& temp, const std::string& target,
                 const SysExisting& old);

/// Makes a file's data reach the device.
bool syssyncfd(int fd);

/// Whether the descriptor is still open on the file that the name leads
/// to.
bool sysstillnamed(int fd, const std::string& path);

/// Starts a file's data on its way to the device without waiting, so that
/// the syncs of a set's files that follow find it written.
void syswriteback(int fd);

/// Makes the names of a folder reach the device; lockfd is a descriptor in
/// that folder to fall back on where the folder itself cannot be opened.
bool syssyncfolder(const std::string& folder, int lockfd);

bool sysclose(int fd, const std::string& temp);

/// Removes a name; true when it is gone (or was never there).
bool sysremove(const std::string& path);

/// Async-signal-safe removal, for the signal handler.
void sysremovenow(const char* path);

/// The identity of what a name is, links not followed; false when it is
/// missing or cannot be looked at.
bool sysidof(const std::string& path, SysId& id);

/// What a name is, links not followed, and its identity.
SysKind syslook(const std::string& path, SysId& id);

/// Opens a regular file for reading without following a link and without
/// waiting on a FIFO or a device; -1 for anything else. id and mode are
/// those of the file opened.
int sysopenplain(const std::string& path, SysId& id, unsigned& mode);

/// Whether a mode lets anyone but the owner write.
bool syswritablebyothers(unsigned mode);

/// The user the run acts as, and a user's name for a message.
unsigned sysuser();
std::string sysusername(unsigned uid);

/// Creates a new file of the run's own under exactly this name, readable
/// by all and writable by the run alone, whatever the umask.
SysMade syscreateown(const std::string& path, int& fd);

/// Appends bytes to a file of the run's own, made readable by all and
/// writable by the run alone when new; false when the name holds anything
/// else (another user's file, one that others may write, a link, a FIFO).
bool sysappendown(const std::string& path, const std::string& bytes, bool sync);

/// Removes a name only while it is still that file (a regular file of the
/// same inode and owner); true when it is gone.
bool sysremoveif(const std::string& path, const SysId& id);

/// Sleeps for that many milliseconds.
void syspause(int ms);

/// A second name for a file; taken when the new name exists, and nolinks
/// set when the file system has no hard links.
SysMade syslink(const std::string& from, const std::string& to, bool& nolinks);

/// Moves a name over another, which it replaces.
bool sysrename(const std::string& from, const std::string& to);

/// Puts the temporary file in the target's place.
bool sysreplace(const std::string& temp, const std::string& target);

/// The names in a folder that start with prefix; false when it cannot be
/// read.
bool syslist(const std::string& folder, const char* prefix,
             std::vector<std::string>& names);

/// The full path of a folder, for a journal that another run, from another
/// working folder, reads.
std::string sysfullpath(const std::string& folder);

/// Opens and locks the lock file at path, without waiting, and makes sure
/// that the locked file is still the one under that name. The handle, or
/// -1 when it cannot be locked: busy when another run holds it, and what
/// the name is and whose (owner) when it is there.
int syslockfile(const std::string& path, bool& busy, SysKind& kind,
                unsigned& owner);

/// Removes the lock file, while it is still the one locked, and lets the
/// next run in.
void sysunlockfile(int handle, const std::string& path);

#endif  // PIXROM_IO_COMMITSYS_H_
