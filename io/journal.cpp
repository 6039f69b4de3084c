#include "journal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commitsys.h"
#include "iomessages.h"
#include "paths.h"

namespace {

constexpr char journalmagic[] = "pixrom-journal 1\n";

std::string basename(const std::string& path) {
  return path.substr(folderof(path).size());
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
  return sysfullpath(folderpath(folderof(path))) + basename(path);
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

}  // namespace

std::string journaltext(const std::vector<Entry>& plan) {
  std::string t = journalmagic + std::to_string(plan.size()) + "\n";
  for (const Entry& e : plan) {
    t += field(e.name) + field(wholepath(e.target)) +
         field(wholepath(e.backup)) + field(wholepath(e.temp)) +
         field(idtext(e.old)) + field(idtext(e.made));
  }
  return t;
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

namespace {

// Files of one entry of a plan share their folder, and so their file
// system: the inode alone tells them apart, and stays what it was when the
// file system is mounted again, on whatever device number.
bool same(const SysId& a, const SysId& b) {
  return a.known && b.known && a.ino == b.ino;
}

}  // namespace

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
