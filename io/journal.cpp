#include "journal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "commitsys.h"
#include "folderlock.h"
#include "iomessages.h"
#include "paths.h"

namespace {

constexpr char journalmagic[] = "pixrom-journal 2\n";

// Most folders and files a journal may hold: a set has a few.
constexpr size_t mostfolders = 64;
constexpr size_t mostentries = 64;

bool startswith(const std::string& s, const char* stem) {
  return s.compare(0, std::string(stem).size(), stem) == 0;
}

// The plan as text: counts, then each folder's and each entry's fields as
// length-prefixed strings (a name may hold any byte but '\0').
std::string field(const std::string& s) {
  return std::to_string(s.size()) + ":" + s + "\n";
}

std::string idtext(const SysId& id) {
  return id.known ? std::to_string(id.dev) + " " + std::to_string(id.ino) +
                        " " + std::to_string(id.uid)
                  : "-";
}

// The name after a prefix: what the journal records of a file.
std::string leafname(const std::string& path) {
  return path.substr(folderof(path).size());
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

bool readcount(const std::string& t, size_t& at, size_t most, size_t& n) {
  const size_t eol = t.find('\n', at);
  if (eol == std::string::npos || eol == at || eol - at > 4) return false;
  n = 0;
  for (size_t i = at; i < eol; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    n = n * 10 + size_t(t[i] - '0');
  }
  at = eol + 1;
  return n <= most;
}

bool readid(const std::string& s, SysId& id) {
  id = SysId{};
  if (s == "-") return true;
  unsigned long long dev = 0, ino = 0;
  unsigned uid = 0;
  char extra = 0;
  if (std::sscanf(s.c_str(), "%llu %llu %u%c", &dev, &ino, &uid, &extra) != 3) {
    return false;
  }
  id.dev = dev;
  id.ino = ino;
  id.uid = uid;
  id.known = true;
  return true;
}

// A name of a file in the journal's own folder: never a path, never the
// folder itself or its parent.
bool plain(const std::string& n) {
  if (n.empty() || n == "." || n == ".." || n.find('\0') != std::string::npos) {
    return false;
  }
#if defined(_WIN32)
  return n.find_first_of("/\\:") == std::string::npos;
#else
  return n.find('/') == std::string::npos;
#endif
}

// A temporary file or a backup: a name of the commit's own, and none of
// its bookkeeping.
bool commitname(const std::string& n) {
  return plain(n) && startswith(n, tempprefix) && !bookkeeping(n);
}

bool wholepath(const std::string& p) {
#if defined(_WIN32)
  const bool root = p.size() > 2 && p[1] == ':';
  const char last = p.empty() ? 0 : p.back();
  return root && (last == '\\' || last == '/');
#else
  return !p.empty() && p[0] == '/' && p.back() == '/';
#endif
}

bool readfolder(const std::string& t, size_t& at, Folder& f) {
  std::string id, jid;
  return readfield(t, at, f.path) && readfield(t, at, id) &&
         readfield(t, at, f.journal) && readfield(t, at, jid) &&
         readid(id, f.id) && readid(jid, f.journalid) && f.id.known &&
         f.journalid.known;
}

bool readentry(const std::string& t, size_t& at, Entry& e) {
  std::string folder, old, made;
  if (!readfield(t, at, folder) || !readfield(t, at, e.name) ||
      !readfield(t, at, e.target) || !readfield(t, at, e.backup) ||
      !readfield(t, at, e.temp) || !readfield(t, at, old) ||
      !readfield(t, at, made) || !readid(old, e.old) || !readid(made, e.made) ||
      !e.made.known || e.old.known == e.backup.empty()) {
    return false;
  }
  size_t n = 0;
  folder += "\n";
  return readcount(folder, n, mostfolders, e.folder) && n == folder.size();
}

bool namesinside(const Plan& plan, size_t self) {
  for (size_t k = 0; k < plan.folders.size(); ++k) {
    const Folder& f = plan.folders[k];
    if (!plain(f.journal) || !startswith(f.journal, journalstem)) return false;
    if (k != self && !wholepath(f.path)) return false;
  }
  for (const Entry& e : plan.entries) {
    if (!plain(e.target) || startswith(e.target, tempprefix) ||
        !commitname(e.temp) || !(e.backup.empty() || commitname(e.backup))) {
      return false;
    }
  }
  return true;
}

// Files of one entry of a plan share their folder, and so their file
// system: the inode alone tells them apart, and stays what it was when the
// file system is mounted again, on whatever device number. The owner must
// be the one recorded too.
bool same(const SysId& a, const SysId& b) {
  return a.known && b.known && a.ino == b.ino && a.uid == b.uid;
}

// What a name is when it is a regular file; unknown otherwise.
SysId regularid(const std::string& path) {
  SysId id;
  if (path.empty() || syslook(path, id) != SysKind::regular) id = SysId{};
  return id;
}

}  // namespace

std::string journalslot(int slot) {
  std::string n = journalstem + std::to_string(sysuser());
  if (slot > 0) n += "." + std::to_string(slot);
  return n;
}

// ".pixrom-journal" without its dash as well: an earlier version's journal
// is no leftover either.
bool bookkeeping(const std::string& n) {
  return startswith(n, ".pixrom-journal") || startswith(n, tempsstem) ||
         startswith(n, lockname);
}

std::string journaltext(const Plan& plan, size_t self) {
  std::string t = journalmagic + std::to_string(plan.folders.size()) + "\n" +
                  std::to_string(self) + "\n";
  for (const Folder& f : plan.folders) {
    t += field(f.path) + field(idtext(f.id)) + field(f.journal) +
         field(idtext(f.journalid));
  }
  t += std::to_string(plan.entries.size()) + "\n";
  for (const Entry& e : plan.entries) {
    t += field(std::to_string(e.folder)) + field(e.name) +
         field(leafname(e.target)) + field(leafname(e.backup)) +
         field(leafname(e.temp)) + field(idtext(e.old)) + field(idtext(e.made));
  }
  return t;
}

// Anything but a whole journal is damaged: one cut short was never synced,
// so no rename of its set can have happened.
Parsed parsejournal(const std::string& t, const std::string& prefix, Plan& plan,
                    size_t& self) {
  plan = Plan{};
  const size_t magic = sizeof journalmagic - 1;
  if (t.compare(0, magic, journalmagic) != 0) return Parsed::damaged;
  size_t at = magic, folders = 0, entries = 0;
  if (!readcount(t, at, mostfolders, folders) ||
      !readcount(t, at, mostfolders, self) || self >= folders) {
    return Parsed::damaged;
  }
  plan.folders.assign(folders, Folder{});
  for (Folder& f : plan.folders) {
    if (!readfolder(t, at, f)) return Parsed::damaged;
  }
  if (!readcount(t, at, mostentries, entries)) return Parsed::damaged;
  plan.entries.assign(entries, Entry{});
  for (Entry& e : plan.entries) {
    if (!readentry(t, at, e) || e.folder >= folders) return Parsed::damaged;
  }
  if (at != t.size() || entries == 0) return Parsed::damaged;
  if (!namesinside(plan, self)) return Parsed::outside;
  for (size_t k = 0; k < folders; ++k) {
    plan.folders[k].prefix = k == self ? prefix : plan.folders[k].path;
  }
  for (Entry& e : plan.entries) {
    const std::string& p = plan.folders[e.folder].prefix;
    e.target = p + e.target;
    if (!e.backup.empty()) e.backup = p + e.backup;
    e.temp = p + e.temp;
  }
  return Parsed::whole;
}

bool isfile(const std::string& path, const SysId& id) {
  return same(regularid(path), id);
}

// Puts one file of a set back as it was before the set: the earlier file
// under its name (or no file, where there was none), no backup, no new
// file. Looks at what each name holds, so that it undoes any step of the
// replacement however far it got, and touches a name only while it holds
// the file recorded. False, and a message naming the file, where a step
// fails.
bool undo(const Entry& e) {
  SysId now;
  const SysKind kind = syslook(e.target, now);
  const bool here = kind != SysKind::missing;
  const bool backedup = e.old.known && isfile(e.backup, e.old);
  bool ok = true, leftover = false;
  if (kind == SysKind::regular && same(now, e.made)) {
    ok = e.old.known ? backedup && sysrename(e.backup, e.target)
                     : sysremoveif(e.target, now);
  } else if (!here) {
    // Moved aside where the file system has no hard links, and the new file
    // not yet in its place.
    if (e.old.known) ok = backedup && sysrename(e.backup, e.target);
  } else if (kind == SysKind::regular && backedup && same(now, e.old)) {
    // The earlier file is in place; only its second name may be left.
    leftover = !sysremoveif(e.backup, regularid(e.backup));
  }
  const SysId temp = regularid(e.temp);
  if (same(temp, e.made)) sysremoveif(e.temp, temp);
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
  if (!e.old.known) return true;
  const SysId b = regularid(e.backup);
  if (!same(b, e.old) || sysremoveif(e.backup, b)) return true;
  std::printf(msgbackupleft, e.backup.c_str(), e.name.c_str());
  return false;
}

void removejournals(const Plan& plan) {
  for (const Folder& f : plan.folders) {
    if (f.reachable) sysremoveif(f.prefix + f.journal, f.journalid);
  }
}

std::string setnames(const Plan& plan) {
  std::string names;
  for (const Entry& e : plan.entries) {
    if (!plan.folders[e.folder].reachable) continue;
    names += (names.empty() ? "" : ", ") + e.name;
  }
  return names;
}
