#include "folderlock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "commitsys.h"
#include "guard.h"
#include "iomessages.h"
#include "paths.h"

namespace {

// Polled rather than waited on, so that the wait has an end and a word.
constexpr int pausems = 20;
constexpr int wordafterms = 1000;

int lockwaitms() {
  static const int ms = [] {
    const char* v = std::getenv(lockwaitenv);
    char* end = nullptr;
    const long s = v != nullptr ? std::strtol(v, &end, 10) : 0;
    const bool given = v != nullptr && *v != '\0' && *end == '\0';
    return int(given && s >= 0 && s <= 86400 ? s : lockwaitdefault) * 1000;
  }();
  return ms;
}

// A lock file that cannot be made or locked is the folder's failure, which
// the caller names with its output; anything else under the name is named
// here.
void refuse(const std::string& path, SysKind kind) {
  if (kind != SysKind::regular && kind != SysKind::missing &&
      kind != SysKind::failed) {
    std::printf(msglockkind, path.c_str(), kindtext(kind));
  }
}

// One folder's lock: taken at once, or, when wait, after the run that
// holds it is done, for at most the set time. -1, after a message, when
// it cannot be taken; busy and no message when !wait and another run has
// it.
int lockone(const FolderLock& f, bool wait, bool& busy) {
  const std::string path = f.prefix + lockname;
  SysKind kind = SysKind::missing;
  unsigned owner = 0;
  int h = syslockfile(path, busy, kind, owner);
  if (h >= 0 || (busy && !wait)) return h;
  if (!busy) {
    refuse(path, kind);
    return -1;
  }
  SignalGap gap;
  for (int waited = 0;; waited += pausems) {
    if (waited == wordafterms) {
      std::printf(msglockwait, sysfullpath(folderpath(f.prefix)).c_str(),
                  sysusername(owner).c_str());
      std::fflush(stdout);
    }
    if (waited >= lockwaitms()) break;
    syspause(pausems);
    h = syslockfile(path, busy, kind, owner);
    if (h >= 0) return h;
    if (!busy) {
      refuse(path, kind);
      return -1;
    }
  }
  std::printf(msglocktimeout, sysusername(owner).c_str(), path.c_str(),
              lockwaitms() / 1000, path.c_str());
  busy = false;
  return -1;
}

}  // namespace

const char* kindtext(SysKind kind) {
  switch (kind) {
    case SysKind::folder:
      return "una carpeta";
    case SysKind::link:
      return "un enlace simbolico";
    case SysKind::fifo:
      return "una FIFO";
    case SysKind::device:
      return "un dispositivo";
    default:
      return "algo que no es un fichero regular";
  }
}

bool haslock(const Locks& l, const SysId& id) {
  for (const FolderLock& f : l.folders) {
    if (f.id == id) return true;
  }
  return false;
}

void unlockfolders(Locks& l) {
  for (auto it = l.folders.rbegin(); it != l.folders.rend(); ++it) {
    sysunlockfile(it->handle, it->prefix + lockname);
  }
  l.folders.clear();
}

// Sorted by identity, so that two runs that share folders never wait for
// each other in a circle.
bool lockfolders(const std::vector<std::string>& prefixes, Locks& l, bool wait,
                 bool* busy, const Locks* already) {
  std::vector<FolderLock> want;
  for (const std::string& p : prefixes) {
    FolderLock f;
    f.prefix = p;
    if (!sysidof(folderpath(p), f.id)) return false;
    if (haslock(l, f.id) || (already != nullptr && haslock(*already, f.id))) {
      continue;
    }
    bool dup = false;
    for (const FolderLock& w : want) dup = dup || w.id == f.id;
    if (!dup) want.push_back(f);
  }
  std::sort(
      want.begin(), want.end(), [](const FolderLock& a, const FolderLock& b) {
        return a.id.dev != b.id.dev ? a.id.dev < b.id.dev : a.id.ino < b.id.ino;
      });
  Locks got;
  for (FolderLock& f : want) {
    bool taken = false;
    f.handle = lockone(f, wait, taken);
    if (f.handle == -1) {
      if (busy != nullptr) *busy = taken;
      unlockfolders(got);
      return false;
    }
    got.folders.push_back(f);
  }
  l.folders.insert(l.folders.end(), got.folders.begin(), got.folders.end());
  return true;
}

void syncfolders(const Locks& l, bool sync) {
  if (!sync) return;
  for (const FolderLock& f : l.folders) {
    syssyncfolder(folderpath(f.prefix), f.handle);
  }
}
