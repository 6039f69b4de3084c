#include "repair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blockio.h"
#include "commit.h"
#include "commitsys.h"
#include "folderlock.h"
#include "guard.h"
#include "iomessages.h"
#include "journal.h"
#include "paths.h"

namespace {

// A journal holds a few lines a file: anything larger is no journal of ours.
constexpr size_t journallimit = size_t{1} << 20;

// The folders found, when cleared, to be ones that cannot be listed.
std::vector<std::string> unlistedfolders;

std::string tempsrecord(const std::string& prefix) {
  return prefix + tempsstem + std::to_string(sysuser());
}

void refuse(const std::string& path, const std::string& why) {
  std::printf(msgjournalrefused, path.c_str(), why.c_str());
}

std::string format(const char* pattern, const std::string& arg) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, arg.c_str());
  return text;
}

enum class Read { none, refused, ok, unreadable };

// Reads a file only when the run may trust it: a regular file, opened
// without following a link or waiting on a FIFO, the run's user's own, and
// one that nobody else may write.
Read readown(const std::string& path, SysId& id, std::string& text) {
  const SysKind kind = syslook(path, id);
  if (kind == SysKind::missing) return Read::none;
  if (kind == SysKind::failed) return Read::unreadable;
  if (kind != SysKind::regular) {
    refuse(path, format(whykind, kindtext(kind)));
    return Read::refused;
  }
  unsigned mode = 0;
  const int fd = sysopenplain(path, id, mode);
  if (fd < 0) return Read::unreadable;
  Read r = Read::ok;
  if (id.uid != sysuser()) {
    refuse(path, format(whyowner, sysusername(id.uid)));
    r = Read::refused;
  } else if (syswritablebyothers(mode)) {
    refuse(path, whywritable);
    r = Read::refused;
  }
  std::vector<unsigned char> data;
  if (r == Read::ok && !readwhole(fd, data, journallimit)) r = Read::unreadable;
  fdclose(fd);
  text.assign(data.begin(), data.end());
  return r;
}

// The folders of a plan that this run can reach as recorded: the journal's
// own, wherever it is now, and each other one only while it is the same
// folder and the journal's own is still where it was written. A copy of
// the file system, or one mounted again on another device, holds its own
// files alone: a path recorded elsewhere leads to files of another set.
// The path must be the folder's own, no link on the way, as the run that
// wrote it found it.
std::vector<std::string> reach(Plan& plan, size_t self,
                               const std::string& journal) {
  SysId here;
  const bool inplace = sysidof(folderpath(plan.folders[self].prefix), here) &&
                       here == plan.folders[self].id;
  std::vector<std::string> prefixes;
  for (size_t k = 0; k < plan.folders.size(); ++k) {
    Folder& f = plan.folders[k];
    SysId now;
    f.reachable = k == self || (inplace && sysidof(folderpath(f.prefix), now) &&
                                now == f.id && sysfullpath(f.prefix) == f.path);
    if (f.reachable) {
      prefixes.push_back(f.prefix);
    } else {
      std::printf(msgfolderchanged, f.path.c_str(), journal.c_str());
    }
  }
  return prefixes;
}

// Carries out the journal of a run that has gone, found under the
// folder's lock: the set goes forward when every new file is already in
// place, else back to the earlier set. The other folders of the set are
// locked too, without waiting: when another run has one, the caller takes
// every lock again with it among them.
Tidy repairjournal(const std::string& prefix, const std::string& name,
                   Locks& locks, std::vector<std::string>& more) {
  const std::string path = prefix + name;
  SysId jid;
  std::string text;
  const Read r = readown(path, jid, text);
  if (r == Read::none || r == Read::refused) return Tidy::clean;
  if (r == Read::unreadable) {
    // It may stand for a set halfway replaced: no reason to go on as if
    // the folder held a whole set.
    std::printf(msgjournalunread, path.c_str());
    return Tidy::failed;
  }
  Plan plan;
  size_t self = 0;
  const Parsed p = parsejournal(text, prefix, plan, self);
  if (p == Parsed::damaged) {
    return sysremoveif(path, jid) ? Tidy::changed : Tidy::failed;
  }
  if (p == Parsed::outside) {
    refuse(path, whynames);
    return Tidy::clean;
  }
  plan.folders[self].journal = name;
  plan.folders[self].journalid = jid;
  const std::vector<std::string> prefixes = reach(plan, self, path);
  Locks extra;
  bool busy = false;
  if (!lockfolders(prefixes, extra, false, &busy, &locks)) {
    if (!busy) return Tidy::failed;
    more.insert(more.end(), prefixes.begin(), prefixes.end());
    return Tidy::busy;
  }
  bool forward = true;
  for (const Entry& e : plan.entries) {
    forward =
        forward && plan.folders[e.folder].reachable && isfile(e.target, e.made);
  }
  bool whole = true;
  {
    SignalHold hold;
    for (const Entry& e : plan.entries) {
      if (!plan.folders[e.folder].reachable) continue;
      whole = (forward ? dropbackup(e) : undo(e)) && whole;
    }
    syncfolders(extra, commitsyncs());
    syncfolders(locks, commitsyncs());
    if (whole) removejournals(plan);
    unlockfolders(extra);
  }
  if (whole) {
    std::printf(forward ? msgrepairforward : msgrepairback,
                setnames(plan).c_str());
  }
  return whole ? Tidy::changed : Tidy::failed;
}

// The temporary files and backups that any journal in the folder still
// names, whoever's it is; false when one cannot be read, and then nothing
// may go.
bool named(const std::string& prefix, const std::vector<std::string>& names,
           std::vector<std::string>& kept) {
  for (const std::string& n : names) {
    if (n.compare(0, std::strlen(journalstem), journalstem) != 0) continue;
    SysId id;
    unsigned mode = 0;
    const int fd = sysopenplain(prefix + n, id, mode);
    if (fd < 0) return false;
    std::vector<unsigned char> data;
    const bool read = readwhole(fd, data, journallimit);
    fdclose(fd);
    Plan plan;
    size_t self = 0;
    if (!read) return false;
    // One that names files outside its folder still keeps those inside.
    if (parsejournal(std::string(data.begin(), data.end()), "", plan, self) ==
        Parsed::damaged) {
      continue;
    }
    for (const Entry& e : plan.entries) {
      if (e.folder != self) continue;
      kept.push_back(e.temp);
      kept.push_back(e.backup);
    }
  }
  return true;
}

// A leftover goes only when it is the run's user's own regular file, no
// journal names it and no run uses it.
bool sweep(const std::string& prefix, const std::string& n,
           const std::vector<std::string>& kept) {
  if (n.compare(0, std::strlen(tempprefix), tempprefix) != 0 ||
      n.find_first_of("/\\") != std::string::npos || bookkeeping(n) ||
      std::find(kept.begin(), kept.end(), n) != kept.end()) {
    return false;
  }
  const std::string path = prefix + n;
  SysId id;
  // The run's own files are in use; they are not even looked into.
  if (guardlisted(path) || syslook(path, id) != SysKind::regular ||
      id.uid != sysuser()) {
    return false;
  }
  return sysremoveabandoned(path, id);
}

// A folder that cannot be listed: the temporary files that the run's user
// recorded there, each once its run has gone.
Tidy sweeprecorded(const std::string& prefix) {
  const std::string record = tempsrecord(prefix);
  SysId id;
  std::string text;
  if (readown(record, id, text) != Read::ok) return Tidy::clean;
  std::vector<std::string> names;
  for (size_t at = 0, eol; (eol = text.find('\n', at)) != std::string::npos;
       at = eol + 1) {
    names.push_back(text.substr(at, eol - at));
  }
  Tidy t = Tidy::clean;
  bool left = false;
  for (const std::string& n : names) {
    if (sweep(prefix, n, {})) t = Tidy::changed;
    SysId now;
    left = left || syslook(prefix + n, now) != SysKind::missing;
  }
  if (!left) sysremoveif(record, id);
  return t;
}

Tidy tidyfolder(const std::string& prefix, Locks& locks,
                std::vector<std::string>& more) {
  Tidy t = Tidy::clean;
  for (int slot = 0; slot < journalslots; ++slot) {
    const Tidy j = repairjournal(prefix, journalslot(slot), locks, more);
    if (j == Tidy::failed || j == Tidy::busy) return j;
    if (j == Tidy::changed) t = j;
  }
  std::vector<std::string> names, kept;
  if (!syslist(folderpath(prefix), tempprefix, names)) {
    if (!unlisted(prefix)) unlistedfolders.push_back(prefix);
    return sweeprecorded(prefix) == Tidy::changed ? Tidy::changed : t;
  }
  if (!named(prefix, names, kept)) return t;
  for (const std::string& n : names) {
    if (sweep(prefix, n, kept)) t = Tidy::changed;
  }
  return t;
}

}  // namespace

bool commitsyncs() {
  static const bool on = [] {
    const char* v = std::getenv(unsafeioenv);
    return v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0;
  }();
  return on;
}

Tidy tidyall(Locks& locks, std::vector<std::string>& more) {
  Tidy all = Tidy::clean;
  for (size_t i = 0; i < locks.folders.size(); ++i) {
    const std::string prefix = locks.folders[i].prefix;
    const Tidy t = tidyfolder(prefix, locks, more);
    if (t == Tidy::failed || t == Tidy::busy) return t;
    if (t == Tidy::changed) all = t;
  }
  return all;
}

bool unlisted(const std::string& prefix) {
  return std::find(unlistedfolders.begin(), unlistedfolders.end(), prefix) !=
         unlistedfolders.end();
}

bool recordtemp(const std::string& prefix, const std::string& name) {
  return sysappendown(tempsrecord(prefix), name + "\n", commitsyncs());
}

void sweeprecords(const Locks& locks) {
  for (const FolderLock& f : locks.folders) {
    if (unlisted(f.prefix)) sweeprecorded(f.prefix);
  }
}
