#include "commit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blockio.h"
#include "commitsys.h"
#include "guard.h"
#include "iomessages.h"
#include "paths.h"

namespace {

// The two names of a folder that are no temporary file: the lock that runs
// take in turn, and the plan of the set being replaced.
constexpr char lockname[] = ".pixrom-lock";
constexpr char journalname[] = ".pixrom-journal";
constexpr char journalmagic[] = "pixrom-journal 1\n";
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

std::string basename(const std::string& path) {
  return path.substr(folderof(path).size());
}

// The folder of a path as a prefix ("" or ending in a separator) and as a
// name the system takes.
std::string prefixpath(const std::string& prefix) {
  return prefix.empty() ? "." : prefix;
}

// One file of a set: the names the run uses, and which file each stands
// for, so that whoever reads the plan later can tell how far it got.
struct Entry {
  std::string name;    // as the user named it, for messages
  std::string target;  // the file it replaces
  std::string backup;  // the earlier file's second name; "" when none
  std::string temp;    // the new file until it takes the target's name
  SysId old, made;     // the earlier file (unknown: none) and the new one
};

// A folder whose lock this run holds.
struct Held {
  std::string prefix;
  SysId id;
  int handle = -1;
};

struct Locks {
  std::vector<Held> held;
};

bool holds(const Locks& l, const SysId& id) {
  for (const Held& h : l.held) {
    if (h.id == id) return true;
  }
  return false;
}

void unlockfolders(Locks& l) {
  for (auto it = l.held.rbegin(); it != l.held.rend(); ++it) {
    sysunlockfile(it->handle, it->prefix + lockname);
  }
  l.held.clear();
}

// Locks each distinct folder in the order of its identity, so that two
// runs that share folders never wait for each other in a circle. Without
// wait, a folder that another run holds makes it give up (busy). False
// when a lock cannot be taken; then none is held. True with the signals
// held, so that no signal can leave a lock file behind: the caller lets
// them through again after unlockfolders. Only a wait for another run
// lets a signal end the run meanwhile.
bool lockfolders(const std::vector<std::string>& prefixes, Locks& l,
                 bool wait = true, bool* busy = nullptr,
                 const Locks* already = nullptr) {
  std::vector<Held> want;
  for (const std::string& p : prefixes) {
    Held h;
    h.prefix = p;
    if (!sysidof(prefixpath(p), h.id)) return false;
    if (holds(l, h.id) || (already != nullptr && holds(*already, h.id))) {
      continue;
    }
    bool dup = false;
    for (const Held& w : want) dup = dup || w.id == h.id;
    if (!dup) want.push_back(h);
  }
  std::sort(want.begin(), want.end(), [](const Held& a, const Held& b) {
    return a.id.dev != b.id.dev ? a.id.dev < b.id.dev : a.id.ino < b.id.ino;
  });
  Locks got;
  sysholdsignals();
  for (Held& h : want) {
    const std::string path = h.prefix + lockname;
    bool taken = false;
    h.handle = syslockfile(path, false, taken);
    if (h.handle == -1 && taken && wait) {
      sysreleasesignals();
      h.handle = syslockfile(path, true, taken);
      sysholdsignals();
    }
    if (h.handle == -1) {
      if (busy != nullptr) *busy = taken;
      unlockfolders(got);
      sysreleasesignals();
      return false;
    }
    got.held.push_back(h);
  }
  l.held.insert(l.held.end(), got.held.begin(), got.held.end());
  return true;
}

void syncfolders(const Locks& l) {
  if (!syncing()) return;
  for (const Held& h : l.held) syssyncfolder(prefixpath(h.prefix), h.handle);
}

// The plan as text: a count, then each entry's names as length-prefixed
// fields (a name may hold any byte but '\0') and the two identities.
std::string field(const std::string& s) {
  return std::to_string(s.size()) + ":" + s + "\n";
}

std::string idtext(const SysId& id) {
  return id.known ? std::to_string(id.dev) + " " + std::to_string(id.ino) : "-";
}

// Names in a journal are whole paths, for a run that may start anywhere.
std::string wholepath(const std::string& path) {
  if (path.empty()) return path;
  return sysfullpath(prefixpath(folderof(path))) + basename(path);
}

std::string journaltext(const std::vector<Entry>& plan) {
  std::string t = journalmagic + std::to_string(plan.size()) + "\n";
  for (const Entry& e : plan) {
    t += field(e.name) + field(wholepath(e.target)) +
         field(wholepath(e.backup)) + field(wholepath(e.temp)) +
         field(idtext(e.old)) + field(idtext(e.made));
  }
  return t;
}

bool readfield(const std::string& t, size_t& at, std::string& s) {
  const size_t colon = t.find(':', at);
  if (colon == std::string::npos || colon == at || colon - at > 9) return false;
  size_t n = 0;
  for (size_t i = at; i < colon; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    n = n * 10 + size_t(t[i] - '0');
  }
  if (colon + 1 + n + 1 > t.size() || t[colon + 1 + n] != '\n') return false;
  s = t.substr(colon + 1, n);
  at = colon + 1 + n + 1;
  return true;
}

bool readid(const std::string& s, SysId& id) {
  id = SysId{};
  if (s == "-") return true;
  unsigned long long dev = 0, ino = 0;
  char extra = 0;
  if (std::sscanf(s.c_str(), "%llu %llu%c", &dev, &ino, &extra) != 2) {
    return false;
  }
  id.dev = dev;
  id.ino = ino;
  id.known = true;
  return true;
}

// False for anything but a whole journal: one cut short was never synced,
// so no rename of its set can have happened.
bool parsejournal(const std::string& t, std::vector<Entry>& plan) {
  const size_t magic = sizeof journalmagic - 1;
  if (t.compare(0, magic, journalmagic) != 0) return false;
  const size_t eol = t.find('\n', magic);
  if (eol == std::string::npos || eol == magic || eol - magic > 4) return false;
  int count = 0;
  for (size_t i = magic; i < eol; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    count = count * 10 + (t[i] - '0');
  }
  size_t at = eol + 1;
  plan.assign(size_t(count), Entry{});
  for (Entry& e : plan) {
    std::string old, made;
    if (!readfield(t, at, e.name) || !readfield(t, at, e.target) ||
        !readfield(t, at, e.backup) || !readfield(t, at, e.temp) ||
        !readfield(t, at, old) || !readfield(t, at, made) ||
        !readid(old, e.old) || !readid(made, e.made) || e.target.empty() ||
        !e.made.known) {
      return false;
    }
  }
  return at == t.size();
}

// Files of one entry of a plan share their folder, and so their file
// system: the inode alone tells them apart, and stays what it was when the
// file system is mounted again, on whatever device number.
bool same(const SysId& a, const SysId& b) {
  return a.known && b.known && a.ino == b.ino;
}

bool isfile(const std::string& path, const SysId& id) {
  SysId now;
  return !path.empty() && sysidof(path, now) && same(now, id);
}

// Puts one file of a set back as it was before the set: the earlier file
// under its name (or no file, where there was none), no backup, no new
// file. Looks at what each name holds, so that it undoes any step of the
// replacement however far it got. False, and a message naming the file,
// where a step fails.
bool undo(const Entry& e) {
  SysId now;
  const bool here = sysidof(e.target, now);
  const bool backedup = e.old.known && isfile(e.backup, e.old);
  bool ok = true, leftover = false;
  if (here && same(now, e.made)) {
    ok = e.old.known ? backedup && sysrename(e.backup, e.target)
                     : sysremove(e.target);
  } else if (!here) {
    // Moved aside where the file system has no hard links, and the new file
    // not yet in its place.
    if (e.old.known) ok = backedup && sysrename(e.backup, e.target);
  } else if (backedup && same(now, e.old)) {
    // The earlier file is in place; only its second name may be left.
    leftover = !sysremove(e.backup);
  }
  if (isfile(e.temp, e.made)) sysremove(e.temp);
  if (leftover) {
    std::printf(msgbackupleft, e.backup.c_str(), e.name.c_str());
  } else if (!ok && e.old.known) {
    std::printf(msgnotrestored, e.name.c_str(), e.backup.c_str());
  } else if (!ok) {
    std::printf(msgnotremoved, e.name.c_str());
  }
  return ok && !leftover;
}

// Removes the earlier file of a set that is in place; false, and a
// warning, when its backup stays.
bool dropbackup(const Entry& e) {
  if (!e.old.known || !isfile(e.backup, e.old) || sysremove(e.backup)) {
    return true;
  }
  std::printf(msgbackupleft, e.backup.c_str(), e.name.c_str());
  return false;
}

void removejournals(const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes) sysremove(p + journalname);
}

std::vector<std::string> planprefixes(const std::vector<Entry>& plan) {
  std::vector<std::string> prefixes;
  for (const Entry& e : plan) {
    const std::string p = folderof(e.target);
    if (std::find(prefixes.begin(), prefixes.end(), p) == prefixes.end()) {
      prefixes.push_back(p);
    }
  }
  return prefixes;
}

std::string setnames(const std::vector<Entry>& plan) {
  std::string names;
  for (const Entry& e : plan) names += (names.empty() ? "" : ", ") + e.name;
  return names;
}

enum class Tidy { clean, changed, failed };

// The journal of a run that has gone, found under the folder's lock: the
// set goes forward when every new file is already in place, else back to
// the earlier set. The other folders of the set are locked too, without
// waiting: when another run holds one, the set is left for later.
Tidy repairjournal(const std::string& prefix, Locks& locks) {
  const std::string path = prefix + journalname;
  const int fd = rawopen(path.c_str());
  if (fd < 0) return Tidy::clean;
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
  syncfolders(extra);
  syncfolders(locks);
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
  if (!syslist(prefixpath(prefix), tempprefix, names)) return t;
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

// Drops a temporary file that will not be used, registry and all.
void discard(OutFile& f) {
  commitclose(f);
  if (f.hold != -1) sysunhold(f.hold);
  f.hold = -1;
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
  bool linked = e.old.known;
  if (e.old.known) {
    bool nolinks = false;
    const SysMade m = syslink(e.target, e.backup, nolinks);
    if (m != SysMade::made) {
      if (!nolinks || !sysrename(e.target, e.backup)) return false;
      linked = false;
    }
  }
  return sysreplace(e.temp, e.target, linked);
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
  syncfolders(locks);
  for (int k = 0; k < n; ++k) {
    if (files[k].hold != -1) sysunhold(files[k].hold);
    files[k].hold = -1;
  }
  size_t k = 0;
  while (k < plan.size() && place(plan[k])) ++k;
  if (k < plan.size()) {
    bool whole = true;
    for (size_t j = plan.size(); j-- > 0;) whole = undo(plan[j]) && whole;
    syncfolders(locks);
    if (whole) removejournals(prefixes);
    return index[k];
  }
  syncfolders(locks);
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
    if (files[k].hold != -1) sysunhold(files[k].hold);
    files[k].hold = -1;
  }
  unlockfolders(locks);
  sysreleasesignals();
  return failed;
}
