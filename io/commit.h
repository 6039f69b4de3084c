// All-or-nothing output files. Each one is written as a new temporary file
// beside the file it replaces, and the whole set replaces its files as one
// unit once every member is complete: each earlier file is kept under a
// backup name, and if any replacement fails every file already replaced is
// put back. Every new file reaches the device before its name replaces the
// old one, and the set's plan is written to a journal in each folder first,
// so that the next run in the folder finishes or undoes a set that a
// SIGKILL or a power cut interrupted. Concurrent runs replace their sets
// one after another, under a lock. Failures and fatal signals remove the
// temporary files.
#ifndef PIXROM_IO_COMMIT_H_
#define PIXROM_IO_COMMIT_H_

#include <string>

#include "guard.h"
#include "paths.h"

struct OutFile {
  std::string name;    // as the user named it, for messages
  std::string target;  // the file it replaces: name, or where its links lead
  std::string temp;    // the temporary file; empty when written in place
  int fd = -1;
  int hold = -1;  // keeps the temporary file marked as in use until it is
                  // placed, so that another run's clean-up leaves it alone
};

/// The environment variable that, set to anything but "" or "0", lets runs
/// skip every sync, for scratch work where a power cut does not matter.
constexpr char unsafeioenv[] = "PIXROM_UNSAFE_IO";

/// Opens an output for writing, in place when the name finally leads to
/// something other than a regular file (a device, a FIFO, a terminal) or to
/// one of the process's own descriptors (/dev/stdout), which is written at
/// its position and never truncated, else
/// as a new temporary file beside the file it replaces, which takes that
/// file's permissions, owner, ACL and extended attributes. False when it
/// cannot be created, written or replaced: a name too long, a loop of
/// links, a file that the folder does not let us replace, one that is
/// read-only or held open, a mount point, a file that the process has open
/// for reading (its raw input). The first output in a folder finishes, or
/// undoes, a set there that an earlier run left interrupted.
bool commitcreate(OutFile& f, const std::string& name);

/// Starts a temporary file's bytes on their way to the device without
/// waiting: called for each file of a set before the first commitclose,
/// the syncs that follow find them all written, and the file system
/// records their places on the device in one go.
void commitwriteback(OutFile& f);

/// Syncs a temporary file and closes its descriptor; false when either
/// fails.
bool commitclose(OutFile& f);

/// Replaces the targets of the set with its temporary files as one unit, or
/// removes the temporary files when `keep` is false. Returns -1, or the
/// index of a file that could not be closed or replaced; then every file of
/// the set has its earlier content again and no temporary file is left, or,
/// where even putting back failed (a file system turned read-only), each
/// file that lacks its earlier content is named with where that content is,
/// and the journal stays for the next run to finish the undoing.
int commitfinish(OutFile* files, int n, bool keep);

#endif  // PIXROM_IO_COMMIT_H_
