// The all-or-nothing outputs on Linux: rename(2) over the target,
// a hard link as the backup, flock(2) on the target folders as the lock,
// libacl and libattr for what a replaced file keeps.
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "commit.h"
#include "commitsys.h"
#include "paths.h"

namespace {

mode_t newmode = 0666;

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

sigset_t held;
int holds = 0;

extern "C" void sweep(int sig) {
  syssweep();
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

// A name that is a symbolic link stands for the file it leads to: that file
// is replaced and the link stays. False for a loop or a chain longer than
// the system itself follows.
bool resolve(const std::string& name, std::string& target) {
  target = name;
  for (int hops = 0; hops <= 40; ++hops) {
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

bool ingroup(gid_t gid) {
  if (getegid() == gid) return true;
  gid_t groups[256];
  const int n = getgroups(256, groups);
  return std::find(groups, groups + std::max(n, 0), gid) != groups + n;
}

std::string randomsuffix() {
  static const char alnum[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rand());
  }
  std::string s;
  for (unsigned char b : bytes) s += alnum[b % 62];
  return s;
}

}  // namespace

void sysguard() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const sigset_t mask = fatalset();
  for (int sig : fatalsignals) catchsignal(sig, mask);
#if defined(SIGRTMIN)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catchsignal(sig, mask);
#endif
  const mode_t mask0 = umask(0);
  umask(mask0);
  newmode = 0666 & ~mask0;
}

void sysholdsignals() {
  if (holds++ > 0) return;
  const sigset_t fatal = fatalset();
  pthread_sigmask(SIG_BLOCK, &fatal, &held);
}

void sysreleasesignals() {
  if (--holds > 0) return;
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
}

bool sysinspect(const std::string& name, std::string& target,
                SysExisting& old) {
  old = SysExisting{};
  target = name;
  // What the name finally leads to decides, before any link is followed
  // by hand: a link to /dev/stdout leads to whatever standard output is.
  struct stat st;
  if (stat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      old.exists = old.special = true;
      return true;
    }
  } else if (errno != ENOENT) {
    return false;  // a loop of links, a name too long, a folder shut to us
  }
  return resolve(name, target) && replaceable(target, old);
}

int sysopeninplace(const std::string& name) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int sysmaketemp(std::string& path) {
  path += "XXXXXX";
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  const int fd = mkostemp(buf.data(), O_CLOEXEC);
  path = buf.data();
  return fd;
}

// Owner and group first, since changing them clears the set-user-ID and
// set-group-ID bits; then the ACL and the extended attributes, and last
// the mode again, which an ACL copy may have left without those bits.
bool syskeepmeta(int fd, const std::string& temp, const std::string& target,
                 const SysExisting& old) {
  if (!old.exists) return fchmod(fd, newmode) == 0;
  const bool root = geteuid() == 0;
  if (fchown(fd, old.uid, old.gid) != 0) {
    // Others may not give a file away; they may give it a group of theirs.
    if (root) return false;
    if (ingroup(old.gid) && fchown(fd, static_cast<uid_t>(-1), old.gid) != 0) {
      return false;
    }
  }
  if (perm_copy_file(target.c_str(), temp.c_str(), nullptr) != 0) return false;
  // Extended attributes can be read only from a file that we may read.
  if ((root || access(target.c_str(), R_OK) == 0) &&
      attr_copy_file(target.c_str(), temp.c_str(), nullptr, nullptr) != 0) {
    return false;
  }
  return fchmod(fd, static_cast<mode_t>(old.mode)) == 0;
}

bool sysclose(int fd, const std::string&) { return close(fd) == 0; }

void sysremove(const std::string& path) { unlink(path.c_str()); }

void sysremovenow(const char* path) { unlink(path); }

// A second hard link keeps the earlier file under the backup name while its
// own name goes on naming it until the new file takes its place. Where the
// file system has no hard links the file itself moves to the backup name,
// and until the new file arrives its name is missing.
bool sysbackup(const std::string& target, SysBackup& b) {
  b = SysBackup{};
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  const std::string stem = folderof(target) + tempprefix;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = stem + randomsuffix();
    if (link(target.c_str(), name.c_str()) == 0) {
      b.name = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  std::string name = stem;
  const int fd = sysmaketemp(name);
  if (fd < 0) return false;
  close(fd);
  if (rename(target.c_str(), name.c_str()) != 0) {
    unlink(name.c_str());
    return false;
  }
  b.name = name;
  b.moved = true;
  return true;
}

bool sysreplace(const std::string& temp, const std::string& target,
                const SysBackup&) {
  return rename(temp.c_str(), target.c_str()) == 0;
}

void sysrestore(const std::string& target, const SysBackup& b, bool replaced) {
  if (b.name.empty()) {
    if (replaced) unlink(target.c_str());
    return;
  }
  // Where the earlier file cannot go back, its backup name keeps it.
  if (replaced || b.moved) {
    rename(b.name.c_str(), target.c_str());
  } else {
    unlink(b.name.c_str());
  }
}

void sysdropbackup(const SysBackup& b) {
  if (!b.name.empty()) unlink(b.name.c_str());
}

// One flock on each distinct folder, in the order of device and inode, so
// that two runs that share folders never wait for each other in a circle.
// The locks go with their descriptors, whatever ends the process.
SysLock syslock(const std::vector<std::string>& targets) {
  struct Folder {
    dev_t dev;
    ino_t ino;
    int fd;
  };
  std::vector<Folder> folders;
  for (const std::string& t : targets) {
    const int fd = open(folderpath(t).c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0) continue;
    if (fstat(fd, &st) != 0) {
      close(fd);
      continue;
    }
    folders.push_back({st.st_dev, st.st_ino, fd});
  }
  std::sort(folders.begin(), folders.end(),
            [](const Folder& a, const Folder& b) {
              return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
            });
  SysLock l;
  for (size_t i = 0; i < folders.size(); ++i) {
    const Folder& f = folders[i];
    if (i > 0 && f.dev == folders[i - 1].dev && f.ino == folders[i - 1].ino) {
      close(f.fd);
      continue;
    }
    while (flock(f.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    l.fds.push_back(f.fd);
  }
  return l;
}

void sysunlock(SysLock& l) {
  for (int fd : l.fds) close(fd);
  l.fds.clear();
}
