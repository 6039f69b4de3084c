#include "commit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blockio.h"
#include "commitsys.h"
#include "folderlock.h"
#include "guard.h"
#include "iomessages.h"
#include "journal.h"
#include "paths.h"

namespace {

// A journal holds a few lines a file: anything larger is no journal of ours.
constexpr size_t journallimit = size_t{1} << 20;

// Random names are drawn again when taken, up to this many times.
constexpr int attempts = 100;

// Six letters or digits: 62^6 names, so that a clash is rare and a name
// stays short in any file system's limit.
constexpr int suffixlength = 6;

bool syncing() {
  static const bool on = [] {
    const char* v = std::getenv(unsafeioenv);
    return v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0;
  }();
  return on;
}

std::string randomsuffix() {
  static const char alnum[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[suffixlength] = {};
  sysrandom(bytes, suffixlength);
  std::string s;
  for (unsigned char b : bytes) s += alnum[b % 62];
  return s;
}

enum class Tidy { clean, changed, failed };

// The journal of a run that has gone, found under the folder's lock: the
// set goes forward when every new file is already in place, else back to
// the earlier set. The other folders of the set are locked too, without
// waiting: when another run holds one, the set is left for later.
Tidy repairjournal(const std::string& prefix, Locks& locks) {
  const std::string path = prefix + journalname;
  const int fd = rawopen(path.c_str());
  // A journal that cannot be read is no reason to go on as if the folder
  // held a whole set.
  if (fd < 0) return errno == ENOENT ? Tidy::clean : Tidy::failed;
  std::vector<unsigned char> data;
  const bool read = readwhole(fd, data, journallimit);
  fdclose(fd);
  std::vector<Entry> plan;
  if (!read) return Tidy::failed;
  if (!parsejournal(std::string(data.begin(), data.end()), plan)) {
    return sysremove(path) ? Tidy::changed : Tidy::failed;
  }
  Locks extra;
  bool busy = false;
  if (!lockfolders(planprefixes(plan), extra, false, &busy, &locks)) {
    return busy ? Tidy::clean : Tidy::failed;
  }
  bool forward = true;
  for (const Entry& e : plan) forward = forward && isfile(e.target, e.made);
  bool whole = true;
  sysholdsignals();
  for (const Entry& e : plan)
    whole = (forward ? dropbackup(e) : undo(e)) && whole;
  syncfolders(extra, syncing());
  syncfolders(locks, syncing());
  if (whole) removejournals(planprefixes(plan));
  unlockfolders(extra);
  sysreleasesignals();
  sysreleasesignals();
  if (whole) {
    std::printf(forward ? msgrepairforward : msgrepairback,
                setnames(plan).c_str());
  }
  return whole ? Tidy::changed : Tidy::failed;
}

// What runs that have gone left in the folder: an unfinished set, and
// temporary files and backups that no run uses any more.
Tidy tidyfolder(const std::string& prefix, Locks& locks) {
  Tidy t = repairjournal(prefix, locks);
  if (t == Tidy::failed) return t;
  std::vector<std::string> names;
  if (!syslist(folderpath(prefix), tempprefix, names)) return t;
  for (const std::string& n : names) {
    if (n == lockname || n == journalname) continue;
    const std::string path = prefix + n;
    if (sysabandoned(path) && sysremove(path)) t = Tidy::changed;
  }
  return t;
}

Tidy tidyall(Locks& locks) {
  Tidy all = Tidy::clean;
  for (size_t i = 0; i < locks.held.size(); ++i) {
    const Tidy t = tidyfolder(locks.held[i].prefix, locks);
    if (t == Tidy::failed) return t;
    if (t == Tidy::changed) all = t;
  }
  return all;
}

// Lets go of the lock that marks a temporary file as this run's.
void unhold(OutFile& f) {
  sysunhold(f.hold);
  f.hold = -1;
}

// Drops a temporary file that will not be used, registry and all.
void discard(OutFile& f) {
  commitclose(f);
  unhold(f);
  if (!f.temp.empty()) {
    sysholdsignals();
    sysremove(f.temp);
    guarddelist(f.temp);
    sysreleasesignals();
    f.temp.clear();
  }
}

// A new temporary file beside the target, registered for the guard.
bool maketemp(OutFile& f, const SysExisting& old) {
  const std::string stem = folderof(f.target) + tempprefix;
  std::string temp;
  int fd = -1;
  sysholdsignals();
  SysMade m = SysMade::taken;
  for (int a = 0; a < attempts && m == SysMade::taken; ++a) {
    temp = stem + randomsuffix();
    m = syscreatenew(temp, fd);
  }
  const bool listed = m == SysMade::made && guardenlist(temp);
  if (m == SysMade::made && !listed) sysremove(temp);
  sysreleasesignals();
  if (m == SysMade::made && !listed) fdclose(fd);
  if (!listed) return false;
  f.temp = temp;
  f.fd = fd;
  f.hold = syshold(fd, temp);
  if (f.hold == -1 || !syskeepmeta(fd, temp, f.target, old)) {
    discard(f);
    return false;
  }
  return true;
}

// The folders whose leftovers this process has already cleared.
std::vector<std::string> tidied;

// The plan of the set: the temporary files that take their targets' names,
// and a fresh backup name for each earlier file.
std::vector<Entry> makeplan(const OutFile* files, int n,
                            std::vector<int>& index) {
  std::vector<Entry> plan;
  for (int k = 0; k < n; ++k) {
    const OutFile& f = files[k];
    if (f.temp.empty()) continue;
    Entry e;
    e.name = f.name;
    e.target = f.target;
    e.temp = f.temp;
    sysidof(e.temp, e.made);
    if (sysidof(e.target, e.old)) {
      e.backup = folderof(f.target) + tempprefix + randomsuffix();
    }
    plan.push_back(e);
    index.push_back(k);
  }
  return plan;
}

// Keeps the earlier file under its backup name, as a second link where the
// file system has them, else moved there; then puts the new file in place.
bool place(const Entry& e) {
  if (e.old.known) {
    bool nolinks = false;
    const SysMade m = syslink(e.target, e.backup, nolinks);
    if (m != SysMade::made) {
      if (!nolinks || !sysrename(e.target, e.backup)) return false;
    }
  }
  return sysreplace(e.temp, e.target);
}

// The fatal signals stay held throughout, so that a signal finds the set
// either whole or as it was; a SIGKILL or a power cut leaves the journal,
// by which the next run in the folder finishes or undoes the set.
int replaceset(OutFile* files, int n, Locks& locks) {
  std::vector<int> index;
  const std::vector<Entry> plan = makeplan(files, n, index);
  if (plan.empty()) return -1;
  const std::string text = journaltext(plan);
  const std::vector<std::string> prefixes = planprefixes(plan);
  for (const std::string& p : prefixes) {
    if (!syswritefile(p + journalname, text, syncing())) {
      removejournals(prefixes);
      for (const Entry& e : plan) sysremove(e.temp);
      return index[0];
    }
  }
  // The journal's name and the temporary files' names reach the device
  // before any rename. Under the lock no other run clears the folder, so
  // the temporary files need no marks any more (on Windows a second handle
  // would keep a file from taking its place).
  syncfolders(locks, syncing());
  for (int k = 0; k < n; ++k) {
    unhold(files[k]);
  }
  size_t k = 0;
  while (k < plan.size() && place(plan[k])) ++k;
  if (k < plan.size()) {
    bool whole = true;
    for (size_t j = plan.size(); j-- > 0;) whole = undo(plan[j]) && whole;
    syncfolders(locks, syncing());
    if (whole) removejournals(prefixes);
    return index[k];
  }
  syncfolders(locks, syncing());
  bool dropped = true;
  for (const Entry& e : plan) dropped = dropbackup(e) && dropped;
  if (dropped) removejournals(prefixes);
  return -1;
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
  Locks locks;
  if (!lockfolders({folderof(f.target)}, locks)) return false;
  const std::string prefix = folderof(f.target);
  bool ok = true;
  if (std::find(tidied.begin(), tidied.end(), prefix) == tidied.end()) {
    const Tidy t = tidyall(locks);
    ok = t != Tidy::failed;
    if (ok) tidied.push_back(prefix);
    // What the name leads to may have been put back.
    if (t == Tidy::changed) ok = sysinspect(name, f.target, old);
  }
  SysId id;
  ok = ok && !(old.exists && sysidof(f.target, id) && sysisinput(id));
  ok = ok && maketemp(f, old);
  unlockfolders(locks);
  sysreleasesignals();
  return ok;
}

bool commitclose(OutFile& f) {
  if (f.fd < 0) return true;
  const bool synced = f.temp.empty() || !syncing() || syssyncfd(f.fd);
  const bool ok = sysclose(f.fd, f.temp) && synced;
  f.fd = -1;
  return ok;
}

int commitfinish(OutFile* files, int n, bool keep) {
  int failed = -1;
  for (int k = 0; k < n; ++k) {
    if (!commitclose(files[k]) && failed < 0 && keep) failed = k;
  }
  std::vector<std::string> prefixes;
  int first = -1;
  for (int k = 0; k < n; ++k) {
    if (files[k].temp.empty()) continue;
    prefixes.push_back(folderof(files[k].target));
    if (first < 0) first = k;
  }
  // The lock is taken while signals still end the run, so that a run
  // waiting for another can be stopped; from then on they wait until the
  // lock file has gone with the lock.
  Locks locks;
  const bool locked =
      keep && failed < 0 && !prefixes.empty() && lockfolders(prefixes, locks);
  if (!locked) sysholdsignals();
  if (keep && failed < 0 && !prefixes.empty() &&
      (!locked || tidyall(locks) == Tidy::failed)) {
    failed = first;
  }
  if (!keep || failed >= 0) {
    for (int k = 0; k < n; ++k) discard(files[k]);
    unlockfolders(locks);
    sysreleasesignals();
    return failed;
  }
  failed = replaceset(files, n, locks);
  for (int k = 0; k < n; ++k) {
    guarddelist(files[k].temp);
    files[k].temp.clear();
    unhold(files[k]);
  }
  unlockfolders(locks);
  sysreleasesignals();
  return failed;
}
