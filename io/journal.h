// The plan of a set being replaced, written to a journal in each of its
// folders before the first rename, and what finishes or undoes each file
// of it, from the live run's rollback or from a later run's repair.
//
// A journal is a run's user's own: its name holds the user's id, so that a
// file that another user plants cannot take it, and a run acts only on a
// journal that is a regular file of its own user that nobody else may
// write. It names files by plain names in its own folder, so that a folder
// renamed or mounted elsewhere is repaired where it is; the other folders
// of a set by their whole path and identity, so that a folder that is not
// the recorded one is never touched.
#ifndef PIXROM_IO_JOURNAL_H_
#define PIXROM_IO_JOURNAL_H_

#include <string>
#include <vector>

#include "commitsys.h"

/// A run's journal in a folder is the first free one of a few names, each
/// ".pixrom-journal-UID" with a slot after it but for the first.
constexpr int journalslots = 8;
std::string journalslot(int slot);

/// Names that the commit's own files start with and that no temporary file
/// or backup takes: every user's journals and the record of temporary
/// files in a folder that cannot be listed.
constexpr char journalstem[] = ".pixrom-journal-";
constexpr char tempsstem[] = ".pixrom-temps-";

/// Whether a name is one of the commit's own bookkeeping files (a journal,
/// the lock, a record of temporary files), of any user.
bool bookkeeping(const std::string& name);

/// One folder of a set.
struct Folder {
  std::string prefix;   // as this run reaches it: "" or ending in a separator
  std::string path;     // the whole path, as recorded
  SysId id;             // the folder's identity
  std::string journal;  // the journal's name there
  SysId journalid;      // and its identity
  bool reachable = true;
};

/// One file of a set: the names the run uses, and which file each stands
/// for, so that whoever reads the plan later can tell how far it got.
struct Entry {
  size_t folder = 0;   // in Plan::folders
  std::string name;    // as the user named it, for messages
  std::string target;  // the file it replaces: the folder's prefix and a name
  std::string backup;  // the earlier file's second name; "" when none
  std::string temp;    // the new file until it takes the target's name
  SysId old, made;     // the earlier file (unknown: none) and the new one
};

struct Plan {
  std::vector<Folder> folders;
  std::vector<Entry> entries;
};

/// The plan as the journal in folder `self` holds it.
std::string journaltext(const Plan& plan, size_t self);

enum class Parsed { whole, damaged, outside };

/// Reads the journal found in the folder of prefix: whole, damaged (cut
/// short, not ours), or naming a file outside its folders (outside).
Parsed parsejournal(const std::string& text, const std::string& prefix,
                    Plan& plan, size_t& self);

/// Whether the name is the regular file of that identity and owner.
bool isfile(const std::string& path, const SysId& id);

/// Puts one file back as it was before its set; false, with a message, when
/// a step fails.
bool undo(const Entry& e);

/// Removes the backup of a file that is in place; false, with a warning,
/// when it stays.
bool dropbackup(const Entry& e);

/// Removes the journal of each folder that the run can reach.
void removejournals(const Plan& plan);

/// The names, as the user gave them, of the set's files in the folders
/// that the run reaches, for a message.
std::string setnames(const Plan& plan);

#endif  // PIXROM_IO_JOURNAL_H_
