// All-or-nothing output files. Each one is written as a new temporary file
// beside the file it replaces, and the whole set is renamed into place only
// once every member is complete; until then every reader sees the old files
// whole. Failures and fatal signals remove the temporary files.
#ifndef PIXROM_CORE_COMMIT_H_
#define PIXROM_CORE_COMMIT_H_

#include <string>

struct OutFile {
  std::string name;    // as the user named it, for messages
  std::string target;  // the file it replaces: name, or where its links lead
  std::string temp;    // the temporary file; empty when written in place
  int fd = -1;
};

/// Readies the process for writing outputs: a broken pipe or an exceeded
/// file size limit becomes a write error, and SIGINT, SIGTERM and SIGHUP
/// remove the temporary files before they end the process.
void commitguard();

/// Opens an output for writing, in place when the name is something other
/// than a regular file (a device, a FIFO), else as a new temporary file
/// beside it. False when it cannot be created, written or replaced.
bool commitcreate(OutFile& f, const std::string& name);

/// Closes an output's descriptor; false when closing fails.
bool commitclose(OutFile& f);

/// Renames every temporary file over its target, or removes them all when
/// `keep` is false. Returns -1, or the index of a file whose rename failed;
/// that file and the ones after it keep their earlier content.
int commitfinish(OutFile* files, int n, bool keep);

#endif  // PIXROM_CORE_COMMIT_H_
