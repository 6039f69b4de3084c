/*
 * Takes one lock file per distinct folder, all or none, and gives them back in reverse order.
 * lockfolders turns prefixes into identities, sorts them and locks into a local list, which joins
 * the caller's Locks only once complete. After a success the signals stay held until the caller
 * releases them.
 */
#include "folderlock.h"

#include <algorithm>

#include "commitsys.h"
#include "paths.h"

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

// Sorted by identity, so that two runs that share folders never wait for
// each other in a circle.
bool lockfolders(const std::vector<std::string>& prefixes, Locks& l, bool wait,
                 bool* busy, const Locks* already) {
  std::vector<Held> want;
  for (const std::string& p : prefixes) {
    Held h;
    h.prefix = p;
    if (!sysidof(folderpath(p), h.id)) return false;
    // Compared by identity, so two spellings of one folder, such as "" and "./", count once.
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
    // The first try does not wait; only this blocking retry runs with signals let through.
    if (h.handle == -1 && taken && wait) {
      sysreleasesignals();
      h.handle = syslockfile(path, true, taken);
      sysholdsignals();
    }
    if (h.handle == -1) {
      if (busy != nullptr) *busy = taken;
      // Only this call's locks are undone; those already in l stay held.
      unlockfolders(got);
      sysreleasesignals();
      return false;
    }
    got.held.push_back(h);
  }
  l.held.insert(l.held.end(), got.held.begin(), got.held.end());
  return true;
}

void syncfolders(const Locks& l, bool sync) {
  if (!sync) return;
  for (const Held& h : l.held) syssyncfolder(folderpath(h.prefix), h.handle);
}
