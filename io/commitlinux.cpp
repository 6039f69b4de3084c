// The system calls of the all-or-nothing outputs on Linux: rename(2) over
// the target, a hard link as the backup, flock(2) on a lock file in each
// target folder and on each temporary file, fsync(2) of files and folders,
// libacl and libattr for what a replaced file keeps.
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "blockio.h"
#include "commitsys.h"
#include "paths.h"

namespace {

// The descriptor that a name of the process's own stands for: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N and its other
// spellings; -1 for any other name.
int ownfd(const std::string& path) {
  static const char* const std3[] = {"/dev/stdin", "/dev/stdout",
                                     "/dev/stderr"};
  for (int k = 0; k < 3; ++k) {
    if (path == std3[k]) return k;
  }
  const std::string pid = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string& dir :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), pid}) {
    if (path.compare(0, dir.size(), dir) != 0 || path.size() == dir.size() ||
        path.size() - dir.size() > 9) {
      continue;
    }
    int n = 0;
    for (size_t i = dir.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      n = n * 10 + (path[i] - '0');
    }
    return n;
  }
  return -1;
}

// A name that is a symbolic link stands for the file it leads to: that file
// is replaced and the link stays; a chain that reaches one of our own
// descriptors stops there (fd). False for a loop or a chain longer than
// the system itself follows.
bool resolve(const std::string& name, std::string& target, int& fd) {
  target = name;
  fd = -1;
  for (int hops = 0; hops <= 40; ++hops) {
    fd = ownfd(target);
    if (fd >= 0) return true;
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size) + 256, '\0');
    const ssize_t n = readlink(target.c_str(), &link[0], link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    target = link[0] == '/' ? link : folderof(target) + link;
  }
  return false;
}

// Opened without truncating, so that asking harms nothing.
bool writable(const std::string& name) {
  const int fd =
      open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// A file that is a mount of its own (a bind mount, as a container's single
// file volume is) cannot be renamed over.
bool mountroot(const std::string& target, const struct stat& file,
               const struct stat& folder) {
  struct statx sx {};
  if (statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS,
            &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  return file.st_dev != folder.st_dev;
}

// A folder with the append-only or the immutable attribute takes new
// names but lets none be renamed or removed: neither the new file nor its
// temporary could leave.
bool folderlocked(const std::string& target) {
  const int fd = open(folderpath(target).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool got = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  return got && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool namefits(const std::string& target) {
  const long most = pathconf(folderpath(target).c_str(), _PC_NAME_MAX);
  const size_t base = target.size() - folderof(target).size();
  return most <= 0 || base <= static_cast<size_t>(most);
}

// What can be known before anything is written: the file is ours to
// replace, and the folder lets us (a sticky folder, such as /tmp, keeps
// other users' files from everyone but their owners).
bool replaceable(const std::string& target, SysExisting& old) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) {
    return errno == ENOENT && namefits(target) && !folderlocked(target);
  }
  if (!S_ISREG(st.st_mode) || !writable(target)) return false;
  old.exists = true;
  old.mode = st.st_mode & 07777;
  old.uid = st.st_uid;
  old.gid = st.st_gid;
  struct stat dir;
  if (stat(folderpath(target).c_str(), &dir) != 0) return false;
  const uid_t me = geteuid();
  if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me &&
      dir.st_uid != me) {
    return false;
  }
  return !mountroot(target, st, dir) && !folderlocked(target);
}

// The open descriptors of the process; /proc may be missing in a chroot.
std::vector<int> openfds() {
  std::vector<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) {
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) >= 0) fds.push_back(fd);
    }
    return fds;
  }
  const int own = dirfd(d);
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(d);
  return fds;
}

bool readable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

// A regular file that some descriptor but `except` reads.
bool readelsewhere(dev_t dev, ino_t ino, int except) {
  for (int fd : openfds()) {
    struct stat st;
    if (fd != except && readable(fd) && fstat(fd, &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino) {
      return true;
    }
  }
  return false;
}

// One of our own descriptors takes an output when it is open for writing
// and is not a file that the run reads (with standard output closed, the
// raw file may well be descriptor 1).
bool ownwritable(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || !readelsewhere(st.st_dev, st.st_ino, fd);
}

bool ingroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = getgroups(n, groups.data());
  if (got < 0) return false;
  groups.resize(static_cast<size_t>(got));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// A file system without permissions or owners (FAT through FUSE) refuses
// to set them; that loses nothing when the new file already has what the
// earlier one had, which is then what it gives every file.
bool unsupported(int e) {
  return e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP;
}

bool alreadyhas(int fd, const SysExisting& old, bool owner) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (owner) return st.st_uid == old.uid && st.st_gid == old.gid;
  return (st.st_mode & 07777) == old.mode;
}

// Owner and group first, since changing them clears the set-user-ID and
// set-group-ID bits; then the ACL and the extended attributes, and last
// the mode again, which an ACL copy may have left without those bits.
bool copymeta(int fd, const std::string& temp, const std::string& target,
              const SysExisting& old) {
  const bool root = geteuid() == 0;
  if (fchown(fd, old.uid, old.gid) != 0) {
    if (unsupported(errno)) {
      if (!alreadyhas(fd, old, true)) return false;
    } else if (root) {
      return false;
    } else if (ingroup(old.gid) &&
               fchown(fd, static_cast<uid_t>(-1), old.gid) != 0) {
      // Others may not give a file away; they may give it a group of theirs.
      return false;
    }
  }
  if (perm_copy_file(target.c_str(), temp.c_str(), nullptr) != 0 &&
      !(unsupported(errno) && alreadyhas(fd, old, false))) {
    return false;
  }
  // Extended attributes can be read only from a file that we may read.
  if ((root || access(target.c_str(), R_OK) == 0) &&
      attr_copy_file(target.c_str(), temp.c_str(), nullptr, nullptr) != 0 &&
      !unsupported(errno)) {
    return false;
  }
  if (fchmod(fd, static_cast<mode_t>(old.mode)) == 0) return true;
  return unsupported(errno) && alreadyhas(fd, old, false);
}

bool sameinode(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int locknow(int fd) {
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r;
}

SysKind kindof(mode_t mode) {
  if (S_ISREG(mode)) return SysKind::regular;
  if (S_ISDIR(mode)) return SysKind::folder;
  if (S_ISLNK(mode)) return SysKind::link;
  if (S_ISFIFO(mode)) return SysKind::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return SysKind::device;
  return SysKind::other;
}

void fillid(const struct stat& st, SysId& id) {
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.uid = st.st_uid;
  id.known = true;
}

}  // namespace

bool sysinspect(const std::string& name, std::string& target,
                SysExisting& old) {
  old = SysExisting{};
  int fd = -1;
  if (!resolve(name, target, fd)) return false;
  if (fd >= 0) {
    if (!ownwritable(fd)) return false;
    old.exists = old.special = true;
    old.ownfd = fd;
    return true;
  }
  // What the name finally leads to decides: a device, a FIFO, a terminal is
  // written in place.
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      old.exists = old.special = true;
      return true;
    }
  } else if (errno != ENOENT) {
    return false;  // a loop of links, a name too long, a folder shut to us
  }
  return replaceable(target, old);
}

int sysopeninplace(const std::string& name, const SysExisting& old) {
  // A duplicate shares the descriptor's position: the output goes on where
  // the caller's own writes are, and an appending descriptor appends.
  if (old.ownfd >= 0) return fcntl(old.ownfd, F_DUPFD_CLOEXEC, 3);
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool sysisinput(const SysId& id) {
  return id.known && readelsewhere(static_cast<dev_t>(id.dev),
                                   static_cast<ino_t>(id.ino), -1);
}

void sysrandom(unsigned char* bytes, int n) {
  if (getrandom(bytes, static_cast<size_t>(n), 0) == n) return;
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(rand());
}

SysMade syscreatenew(const std::string& path, int& fd) {
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
            0666);
  if (fd >= 0) return SysMade::made;
  return errno == EEXIST ? SysMade::taken : SysMade::failed;
}

// The lock goes with the open file: the duplicate keeps it once the
// writing descriptor is closed, and the system drops it when the process
// ends, however it ends.
int syshold(int fd, const std::string& path, bool& taken) {
  taken = false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    taken = errno == EWOULDBLOCK;
    return -1;
  }
  // A clean-up that locked it first may have removed the name meanwhile.
  if (!sameinode(fd, path)) {
    taken = true;
    return -1;
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void sysunhold(int hold) {
  if (hold >= 0) close(hold);
}

// flock(2) locks the open file, whatever its name.
bool sysholdthroughrename() { return true; }

bool sysremoveabandoned(const std::string& path, const SysId& id) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(path.c_str(), O_RDONLY | flags);
  if (fd < 0) fd = open(path.c_str(), O_WRONLY | flags);
  if (fd < 0) return false;
  struct stat st;
  const bool free = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    st.st_dev == id.dev && st.st_ino == id.ino &&
                    st.st_uid == id.uid && flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool gone = free && sysremoveif(path, id);
  close(fd);
  return gone;
}

// A new file keeps what the system gave it; only a replaced one takes what
// the earlier file had.
bool syskeepmeta(int fd, const std::string& temp, const std::string& target,
                 const SysExisting& old) {
  return !old.exists || copymeta(fd, temp, target, old);
}

bool syssyncfd(int fd) { return fsync(fd) == 0; }

bool sysstillnamed(int fd, const std::string& path) {
  return sameinode(fd, path);
}

void syswriteback(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// A folder that can be written but not read cannot be opened to sync it:
// the whole file system is synced through the lock file there instead.
bool syssyncfolder(const std::string& folder, int lockfd) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lockfd >= 0 && syncfs(lockfd) == 0;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool sysclose(int fd, const std::string&) { return close(fd) == 0; }

bool sysremove(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

void sysremovenow(const char* path) { unlink(path); }

bool sysidof(const std::string& path, SysId& id) {
  id = SysId{};
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  fillid(st, id);
  return true;
}

SysKind syslook(const std::string& path, SysId& id) {
  id = SysId{};
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? SysKind::missing : SysKind::failed;
  }
  fillid(st, id);
  return kindof(st.st_mode);
}

// O_NONBLOCK: a FIFO planted under the name is opened without waiting for
// a writer, and then refused as no regular file.
int sysopenplain(const std::string& path, SysId& id, unsigned& mode) {
  id = SysId{};
  const int fd = open(
      path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  fillid(st, id);
  mode = st.st_mode & 07777;
  return fd;
}

bool syswritablebyothers(unsigned mode) { return (mode & 022) != 0; }

unsigned sysuser() { return geteuid(); }

std::string sysusername(unsigned uid) {
  char buf[1024];
  struct passwd pw, *found = nullptr;
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

SysMade syscreateown(const std::string& path, int& fd) {
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
            0644);
  if (fd < 0) return errno == EEXIST ? SysMade::taken : SysMade::failed;
  // Any user whose run shares the folder reads it, to leave the files it
  // names alone; only the run's own user may change it. Where the mode
  // cannot be set, the next run finds out and says so.
  fchmod(fd, 0644);
  return SysMade::made;
}

bool sysappendown(const std::string& path, const std::string& bytes,
                  bool sync) {
  const int fd = open(path.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
                          O_NOCTTY | O_CLOEXEC,
                      0644);
  if (fd < 0) return false;
  struct stat st;
  const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   st.st_uid == geteuid() &&
                   ((st.st_mode & 022) == 0 || fchmod(fd, 0644) == 0);
  bool ok = own && syswrite(fd, bytes.data(), bytes.size());
  ok = ok && (!sync || fsync(fd) == 0);
  return close(fd) == 0 && ok;
}

bool sysremoveif(const std::string& path, const SysId& id) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_dev != id.dev || st.st_ino != id.ino ||
      st.st_uid != id.uid) {
    return false;
  }
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

void syspause(int ms) {
  struct timespec t {};
  t.tv_sec = ms / 1000;
  t.tv_nsec = long(ms % 1000) * 1000000L;
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

SysMade syslink(const std::string& from, const std::string& to, bool& nolinks) {
  nolinks = false;
  if (link(from.c_str(), to.c_str()) == 0) return SysMade::made;
  if (errno == EEXIST) return SysMade::taken;
  nolinks =
      errno == EPERM || errno == EMLINK || errno == EXDEV || unsupported(errno);
  return SysMade::failed;
}

bool sysrename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool sysreplace(const std::string& temp, const std::string& target) {
  return rename(temp.c_str(), target.c_str()) == 0;
}

bool syslist(const std::string& folder, const char* prefix,
             std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return false;
  const size_t n = std::strlen(prefix);
  while (const dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix, n) == 0) names.push_back(e->d_name);
  }
  closedir(d);
  return true;
}

std::string sysfullpath(const std::string& folder) {
  char* full = realpath(folder.c_str(), nullptr);
  if (full == nullptr) return folder + (folder.back() == '/' ? "" : "/");
  std::string s = full;
  std::free(full);
  return s + (s.back() == '/' ? "" : "/");
}

// A lock file that goes once its holder is done: a run that waited for it
// may find that it has locked a file that no name leads to any more, and
// then tries again. Anything but a regular file under the name (a FIFO, a
// device, a link, a folder) is refused before it is opened, and again by
// what was opened.
int syslockfile(const std::string& path, bool& busy, SysKind& kind,
                unsigned& owner) {
  busy = false;
  owner = 0;
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    kind = SysKind::missing;
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    const bool made = fd >= 0;
    // Every user who may write into the folder waits on the same file, so
    // it must be readable by all whatever the umask; where the system
    // refuses, those who cannot open it fail rather than skip the lock.
    if (made) fchmod(fd, 0666);
    if (fd < 0 && errno == EEXIST) {
      SysId id;
      kind = syslook(path, id);
      owner = id.uid;
      if (kind == SysKind::missing) continue;
      if (kind != SysKind::regular) return -1;
      // Another user's lock file in a sticky folder may only be opened as
      // it is.
      fd = open(path.c_str(), flags);
    }
    if (fd < 0 && errno == ENOENT) continue;
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      kind = fstat(fd, &st) == 0 ? kindof(st.st_mode) : SysKind::failed;
      close(fd);
      return -1;
    }
    kind = SysKind::regular;
    owner = st.st_uid;
    if (locknow(fd) != 0) {
      busy = errno == EWOULDBLOCK;
      // A lock that cannot work here at all leaves no file of ours.
      if (made && !busy) unlink(path.c_str());
      close(fd);
      return -1;
    }
    if (sameinode(fd, path)) return fd;
    close(fd);
  }
  return -1;
}

void sysunlockfile(int handle, const std::string& path) {
  if (handle < 0) return;
  if (sameinode(handle, path)) unlink(path.c_str());
  close(handle);
}
