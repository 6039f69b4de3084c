// The plan of a set being replaced, written to a journal in each of its
// folders before the first rename, and what finishes or undoes each file
// of it, from the live run's rollback or from a later run's repair.
#ifndef PIXROM_IO_JOURNAL_H_
#define PIXROM_IO_JOURNAL_H_

#include <string>
#include <vector>

#include "commitsys.h"

/// The journal's name in each folder of a set.
constexpr char journalname[] = ".pixrom-journal";

/// One file of a set: the names the run uses, and which file each stands
/// for, so that whoever reads the plan later can tell how far it got.
struct Entry {
  std::string name;    // as the user named it, for messages
  std::string target;  // the file it replaces
  std::string backup;  // the earlier file's second name; "" when none
  std::string temp;    // the new file until it takes the target's name
  SysId old, made;     // the earlier file (unknown: none) and the new one
};

/// The plan as the journal holds it, whole paths and all.
std::string journaltext(const std::vector<Entry>& plan);

/// False for anything but a whole journal.
bool parsejournal(const std::string& text, std::vector<Entry>& plan);

/// Whether the name is the file of that identity.
bool isfile(const std::string& path, const SysId& id);

/// Puts one file back as it was before its set; false, with a message, when
/// a step fails.
bool undo(const Entry& e);

/// Removes the backup of a file that is in place; false, with a warning,
/// when it stays.
bool dropbackup(const Entry& e);

void removejournals(const std::vector<std::string>& prefixes);

/// The folders of a plan, by prefix, each once.
std::vector<std::string> planprefixes(const std::vector<Entry>& plan);

/// The set's names as the user gave them, for a message.
std::string setnames(const std::vector<Entry>& plan);

#endif  // PIXROM_IO_JOURNAL_H_
