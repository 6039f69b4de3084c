#include "commit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "blockio.h"
#include "commitsys.h"
#include "folderlock.h"
#include "guard.h"
#include "iomessages.h"
#include "journal.h"
#include "paths.h"
#include "repair.h"

namespace {

// Random names are drawn again when taken, up to this many times.
constexpr int attempts = 100;

// Six letters or digits: 62^6 names, so that a clash is rare and a name
// stays short in any file system's limit.
constexpr int suffixlength = 6;

std::string randomsuffix() {
  static const char alnum[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[suffixlength] = {};
  sysrandom(bytes, suffixlength);
  std::string s;
  for (unsigned char b : bytes) s += alnum[b % 62];
  return s;
}

// Locks the folders and, when tidy, clears what runs that have gone left
// in them. A set cut off there that reaches into a folder that another run
// holds is waited for by letting go and taking every lock again, in the
// fixed order, with that folder among them.
Tidy lockandtidy(std::vector<std::string> prefixes, Locks& locks, bool tidy) {
  for (int round = 0; round <= journalslots; ++round) {
    if (!lockfolders(prefixes, locks)) return Tidy::failed;
    if (!tidy) return Tidy::clean;
    std::vector<std::string> more;
    const Tidy t = tidyall(locks, more);
    if (t != Tidy::busy) return t;
    unlockfolders(locks);
    prefixes.insert(prefixes.end(), more.begin(), more.end());
  }
  return Tidy::failed;
}

// Lets go of the lock that marks a temporary file as this run's.
void unhold(OutFile& f) {
  sysunhold(f.hold);
  f.hold = -1;
}

// Whether a temporary file's name still leads to the file this run made:
// in a folder that others may write, someone may have put another file
// there, which is never renamed into place or removed.
bool stillours(const OutFile& f) {
  const int fd = f.hold >= 0 ? f.hold : f.fd;
  return !f.temp.empty() && fd >= 0 && sysstillnamed(fd, f.temp);
}

void removeown(const OutFile& f) {
  if (stillours(f)) sysremove(f.temp);
}

// Drops a temporary file that will not be used, registry and all.
void discard(OutFile& f) {
  if (!f.temp.empty()) {
    SignalHold hold;
    removeown(f);
    guarddelist(f.temp);
  }
  commitclose(f);
  unhold(f);
  f.temp.clear();
}

// One attempt at a new temporary file beside the target, registered for
// the guard and marked as in use: taken when the name is, or when another
// run's clean-up got to the file in the instant before it was marked (it
// then removes it). In a folder that cannot be listed its name is recorded
// first, for the next run there to find.
SysMade maketempnamed(OutFile& f) {
  const std::string prefix = folderof(f.target);
  const std::string suffix = randomsuffix();
  const std::string temp = prefix + tempprefix + suffix;
  int fd = -1;
  {
    SignalHold hold;
    if (unlisted(prefix) && !recordtemp(prefix, tempprefix + suffix)) {
      return SysMade::failed;
    }
    const SysMade m = syscreatenew(temp, fd);
    if (m != SysMade::made) return m;
    if (!guardenlist(temp)) {
      sysremove(temp);
      fdclose(fd);
      return SysMade::failed;
    }
  }
  f.temp = temp;
  f.fd = fd;
  bool taken = false;
  f.hold = syshold(fd, temp, taken);
  if (f.hold != -1) return SysMade::made;
  if (taken) {
    // No longer ours to remove, nor to keep: the clean-up that has it
    // removes it, and its mark for deletion stays as it is.
    guarddelist(f.temp);
    f.temp.clear();
    commitclose(f);
    return SysMade::taken;
  }
  discard(f);
  return SysMade::failed;
}

// A new temporary file that takes the earlier file's permissions, owner,
// ACL and extended attributes.
bool maketemp(OutFile& f, const SysExisting& old) {
  SysMade m = SysMade::taken;
  for (int a = 0; a < attempts && m == SysMade::taken; ++a) {
    m = maketempnamed(f);
  }
  if (m != SysMade::made) return false;
  if (!syskeepmeta(f.fd, f.temp, f.target, old)) {
    discard(f);
    return false;
  }
  return true;
}

// Whether a folder holds nothing of the commit's: no journal to carry
// out, no leftover to clear, no run at work in it.
bool clean(const std::string& prefix) {
  std::vector<std::string> names;
  return syslist(folderpath(prefix), tempprefix, names) && names.empty();
}

// The folders whose leftovers this process has already cleared.
std::vector<std::string> tidied;

// The folder of a prefix in the plan, added when new.
size_t folderindex(Plan& plan, const std::string& prefix) {
  for (size_t k = 0; k < plan.folders.size(); ++k) {
    if (plan.folders[k].prefix == prefix) return k;
  }
  Folder f;
  f.prefix = prefix;
  sysidof(folderpath(prefix), f.id);
  plan.folders.push_back(f);
  return plan.folders.size() - 1;
}

// A backup name for an earlier file that no file holds and no other file
// of the set takes: a clash of random names, with a leftover or with one
// of the set's own names, must not fail the set. False when every draw is
// taken.
bool backupname(const Plan& plan, const std::string& prefix,
                std::string& name) {
  for (int a = 0; a < attempts; ++a) {
    name = prefix + tempprefix + randomsuffix();
    SysId id;
    bool taken = syslook(name, id) != SysKind::missing;
    for (const Entry& e : plan.entries) taken = taken || e.backup == name;
    if (!taken) return true;
  }
  return false;
}

// The plan of the set: the temporary files that take their targets' names,
// and a fresh backup name for each earlier file. False when a file cannot
// be told apart from any other: then no journal could undo the set, and
// the last index is that file's, for the message.
bool makeplan(const OutFile* files, int n, std::vector<int>& index,
              Plan& plan) {
  for (int k = 0; k < n; ++k) {
    const OutFile& f = files[k];
    if (f.temp.empty()) continue;
    index.push_back(k);
    Entry e;
    e.folder = folderindex(plan, folderof(f.target));
    e.name = f.name;
    e.target = f.target;
    e.temp = f.temp;
    if (syslook(e.temp, e.made) != SysKind::regular) return false;
    const SysKind was = syslook(e.target, e.old);
    if (was == SysKind::regular) {
      if (!backupname(plan, folderof(f.target), e.backup)) return false;
    } else if (was != SysKind::missing) {
      return false;
    }
    plan.entries.push_back(e);
  }
  // Only a set across folders needs where the others are.
  for (Folder& f : plan.folders) {
    if (!f.id.known) return false;
    if (plan.folders.size() > 1) f.path = sysfullpath(folderpath(f.prefix));
  }
  return true;
}

// A journal in each folder of the set, under the first name there that is
// free: one that another run left, or that someone planted, is never
// written over. Written and on its way to the device; synced with the
// set's files.
bool writejournals(Plan& plan, std::vector<int>& fds) {
  for (Folder& f : plan.folders) {
    int fd = -1;
    SysMade m = SysMade::taken;
    for (int slot = 0; slot < journalslots && m == SysMade::taken; ++slot) {
      f.journal = journalslot(slot);
      m = syscreateown(f.prefix + f.journal, fd);
    }
    if (m != SysMade::made) {
      std::printf(msgjournalunwritten, folderpath(f.prefix).c_str());
      return false;
    }
    fds.push_back(fd);
    syslook(f.prefix + f.journal, f.journalid);
  }
  bool ok = true;
  for (size_t k = 0; k < plan.folders.size(); ++k) {
    const std::string text = journaltext(plan, k);
    ok = syswrite(fds[k], text.data(), text.size()) && ok;
    if (commitsyncs()) syswriteback(fds[k]);
  }
  return ok;
}

// The set's files and journals reach the device together, so that the
// file system records them in one go; -1, or the index of a file that
// could not be synced or closed (n for a journal).
int syncall(OutFile* files, const std::vector<int>& index,
            std::vector<int>& fds) {
  int failed = -1;
  for (int k : index) {
    if (!commitclose(files[k]) && failed < 0) failed = k;
  }
  for (int& fd : fds) {
    const bool synced = !commitsyncs() || syssyncfd(fd);
    if ((fdclose(fd) != 0 || !synced) && failed < 0) failed = index[0];
    fd = -1;
  }
  return failed;
}

// Keeps the earlier file under its backup name, as a second link where the
// file system has them, else moved there; then puts the new file in place.
bool place(const Entry& e) {
  if (!isfile(e.temp, e.made)) return false;
  if (e.old.known) {
    bool nolinks = false;
    const SysMade m = syslink(e.target, e.backup, nolinks);
    if (m != SysMade::made) {
      if (!nolinks || !sysrename(e.target, e.backup)) return false;
    }
  }
  return sysreplace(e.temp, e.target);
}

void unholdall(OutFile* files, int n) {
  for (int k = 0; k < n; ++k) unhold(files[k]);
}

// The fatal signals stay held throughout, so that a signal finds the set
// either whole or as it was; a SIGKILL or a power cut leaves the journal,
// by which the next run in the folder finishes or undoes the set. One file
// alone needs none: the rename of a synced file is all or nothing.
int replaceset(OutFile* files, int n, Locks& locks) {
  std::vector<int> index;
  Plan plan;
  const bool planned = makeplan(files, n, index, plan);
  if (planned && plan.entries.empty()) return -1;
  if (planned && plan.entries.size() == 1) {
    OutFile& f = files[index[0]];
    const bool ours = stillours(f);
    unholdall(files, n);
    const Entry& e = plan.entries[0];
    const bool placed = ours && sysreplace(e.temp, e.target);
    if (ours && !placed) sysremove(e.temp);
    syncfolders(locks, commitsyncs());
    return placed ? -1 : index[0];
  }
  std::vector<int> fds;
  const bool written = planned && writejournals(plan, fds);
  const int unsynced = syncall(files, index, fds);
  if (!written || unsynced >= 0) {
    removejournals(plan);
    for (int k = 0; k < n; ++k) {
      removeown(files[k]);
      commitclose(files[k]);
    }
    if (unsynced >= 0) return unsynced;
    if (index.empty()) return 0;
    return planned ? index[0] : index.back();
  }
  // The journal's name and the temporary files' names reach the device
  // before any rename. Under the lock no other run clears the folder, so
  // the temporary files need no marks any more (on Windows a second handle
  // would keep a file from taking its place).
  syncfolders(locks, commitsyncs());
  unholdall(files, n);
  size_t k = 0;
  while (k < plan.entries.size() && place(plan.entries[k])) ++k;
  if (k < plan.entries.size()) {
    bool whole = true;
    for (size_t j = plan.entries.size(); j-- > 0;) {
      whole = undo(plan.entries[j]) && whole;
    }
    syncfolders(locks, commitsyncs());
    if (whole) removejournals(plan);
    return index[k];
  }
  syncfolders(locks, commitsyncs());
  bool dropped = true;
  for (const Entry& e : plan.entries) dropped = dropbackup(e) && dropped;
  if (dropped) removejournals(plan);
  return -1;
}

// One new file alone goes in without the lock, in a folder that this
// process has cleared and can sync: its mark, which stays on it through
// the rename, keeps every other run's clean-up off it, and the rename of a
// synced file is all or nothing. Runs at once on the same name each put a
// whole file there, the last one's staying.
bool alone(const OutFile* files, int n, int& only) {
  only = -1;
  for (int k = 0; k < n; ++k) {
    if (files[k].temp.empty()) continue;
    if (only >= 0) return false;
    only = k;
  }
  if (only < 0 || !sysholdthroughrename()) return false;
  const std::string prefix = folderof(files[only].target);
  return std::find(tidied.begin(), tidied.end(), prefix) != tidied.end() &&
         !unlisted(prefix);
}

int placealone(OutFile& f, int k) {
  SignalHold hold;
  const bool placed = stillours(f) && sysreplace(f.temp, f.target);
  if (!placed) removeown(f);
  if (placed && commitsyncs()) {
    syssyncfolder(folderpath(folderof(f.target)), -1);
  }
  guarddelist(f.temp);
  f.temp.clear();
  unhold(f);
  return placed ? -1 : k;
}

}  // namespace

bool commitcreate(OutFile& f, const std::string& name) {
  f = OutFile{};
  f.name = name;
  SysExisting old;
  if (!sysinspect(name, f.target, old)) return false;
  if (old.special) {
    f.fd = sysopeninplace(name, old);
    return f.fd >= 0;
  }
  const std::string prefix = folderof(f.target);
  const bool first =
      std::find(tidied.begin(), tidied.end(), prefix) == tidied.end();
  SignalHold hold;
  Locks locks;
  Tidy t = Tidy::clean;
  // A folder with nothing of the commit's in it needs no lock: the new
  // temporary file is made sure of by its own mark.
  if (first && clean(prefix)) {
    tidied.push_back(prefix);
  } else if (first || unlisted(prefix)) {
    t = lockandtidy({prefix}, locks, first);
    if (t != Tidy::failed && first) tidied.push_back(prefix);
  }
  bool ok = t != Tidy::failed;
  // What the name leads to may have been put back.
  if (ok && t == Tidy::changed) ok = sysinspect(name, f.target, old);
  SysId id;
  ok = ok && !(old.exists && sysidof(f.target, id) && sysisinput(id));
  ok = ok && maketemp(f, old);
  unlockfolders(locks);
  return ok;
}

void commitwriteback(OutFile& f) {
  if (f.fd >= 0 && !f.temp.empty() && commitsyncs()) syswriteback(f.fd);
}

bool commitclose(OutFile& f) {
  if (f.fd < 0) return true;
  const bool synced = f.temp.empty() || !commitsyncs() || syssyncfd(f.fd);
  const bool ok = sysclose(f.fd, f.temp) && synced;
  f.fd = -1;
  return ok;
}

int commitfinish(OutFile* files, int n, bool keep) {
  int failed = -1;
  int temps = 0;
  for (int k = 0; k < n && keep; ++k) {
    commitwriteback(files[k]);
    if (!files[k].temp.empty()) ++temps;
  }
  // The files of a set are synced with its journal, under the lock.
  for (int k = 0; k < n; ++k) {
    const bool later = temps > 1 && !files[k].temp.empty();
    if (later && files[k].fd >= 0 &&
        !sysstillnamed(files[k].fd, files[k].temp) && failed < 0) {
      failed = k;
    }
    if (later) continue;
    if (!commitclose(files[k]) && failed < 0 && keep) failed = k;
  }
  std::vector<std::string> prefixes;
  int first = -1;
  for (int k = 0; k < n; ++k) {
    if (files[k].temp.empty()) continue;
    prefixes.push_back(folderof(files[k].target));
    if (first < 0) first = k;
  }
  int only = -1;
  if (keep && failed < 0 && alone(files, n, only)) {
    return placealone(files[only], only);
  }
  // The signals are held from here on until the lock file has gone with
  // the lock; only a wait for another run's lock lets them through, so
  // that a run waiting for another can be stopped.
  SignalHold hold;
  Locks locks;
  if (keep && failed < 0 && !prefixes.empty() &&
      lockandtidy(prefixes, locks, true) == Tidy::failed) {
    failed = first;
  }
  if (!keep || failed >= 0) {
    for (int k = 0; k < n; ++k) discard(files[k]);
    sweeprecords(locks);
    unlockfolders(locks);
    return failed;
  }
  failed = replaceset(files, n, locks);
  for (int k = 0; k < n; ++k) {
    guarddelist(files[k].temp);
    files[k].temp.clear();
    unhold(files[k]);
  }
  sweeprecords(locks);
  unlockfolders(locks);
  return failed;
}
