#include "commit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "blockio.h"
#include "commitsys.h"
#include "guard.h"
#include "paths.h"

namespace {

// What one file of a set became during its replacement.
struct Placed {
  SysBackup backup;
  bool replaced = false;
};

// Drops a temporary file that will not be used, registry and all.
void discard(OutFile& f) {
  commitclose(f);
  if (f.temp.empty()) return;
  sysholdsignals();
  sysremove(f.temp);
  guarddelist(f.temp);
  sysreleasesignals();
  f.temp.clear();
}

// Puts back, latest first, the earlier content of files [0, upto] of a set
// whose file `upto` could not take its new content, and removes every
// temporary file left.
void rollback(OutFile* files, Placed* placed, int upto, int n) {
  for (int k = upto; k >= 0; --k) {
    OutFile& f = files[k];
    if (f.temp.empty()) continue;
    sysrestore(f.target, placed[k].backup, placed[k].replaced);
  }
  for (int k = 0; k < n; ++k) {
    OutFile& f = files[k];
    if (f.temp.empty()) continue;
    if (!placed[k].replaced) sysremove(f.temp);
  }
}

// The fatal signals stay held throughout, so that a signal finds the set
// either whole or as it was.
int replaceset(OutFile* files, int n) {
  std::vector<Placed> placed(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    OutFile& f = files[k];
    if (f.temp.empty()) continue;
    if (!sysbackup(f.target, placed[k].backup) ||
        !sysreplace(f.temp, f.target, placed[k].backup)) {
      rollback(files, placed.data(), k, n);
      return k;
    }
    placed[k].replaced = true;
  }
  for (int k = 0; k < n; ++k) sysdropbackup(placed[k].backup);
  return -1;
}

}  // namespace

bool commitcreate(OutFile& f, const std::string& name) {
  f = OutFile{};
  f.name = name;
  SysExisting old;
  if (!sysinspect(name, f.target, old)) return false;
  if (old.special) {
    f.fd = sysopeninplace(name);
    return f.fd >= 0;
  }
  std::string temp = folderof(f.target) + tempprefix;
  sysholdsignals();
  const int fd = sysmaketemp(temp);
  bool listed = fd >= 0 && guardenlist(temp);
  if (fd >= 0 && !listed) sysremove(temp);
  sysreleasesignals();
  if (fd >= 0 && !listed) fdclose(fd);
  if (!listed) return false;
  f.temp = temp;
  f.fd = fd;
  if (!syskeepmeta(fd, temp, f.target, old)) {
    discard(f);
    return false;
  }
  return true;
}

bool commitclose(OutFile& f) {
  if (f.fd < 0) return true;
  const bool ok = sysclose(f.fd, f.temp);
  f.fd = -1;
  return ok;
}

int commitfinish(OutFile* files, int n, bool keep) {
  int failed = -1;
  for (int k = 0; k < n; ++k) {
    if (!commitclose(files[k]) && failed < 0 && keep) failed = k;
  }
  if (!keep || failed >= 0) {
    for (int k = 0; k < n; ++k) discard(files[k]);
    return failed;
  }
  std::vector<std::string> targets;
  for (int k = 0; k < n; ++k) {
    if (!files[k].temp.empty()) targets.push_back(files[k].target);
  }
  // The lock is taken while signals still end the run, so that a run
  // waiting for another can be stopped.
  SysLock lock = syslock(targets);
  sysholdsignals();
  failed = replaceset(files, n);
  for (int k = 0; k < n; ++k) {
    guarddelist(files[k].temp);
    files[k].temp.clear();
  }
  sysreleasesignals();
  sysunlock(lock);
  return failed;
}
