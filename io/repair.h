// What runs that have gone leave in a folder, cleared by the next run
// there under the folder's lock: a set cut off halfway, finished or undone
// by its journal, and temporary files and backups that no run uses.
#ifndef PIXROM_IO_REPAIR_H_
#define PIXROM_IO_REPAIR_H_

#include <string>
#include <vector>

#include "folderlock.h"

/// Whether runs sync what they write (see unsafeioenv).
bool commitsyncs();

enum class Tidy { clean, changed, busy, failed };

/// Clears every locked folder. Busy when a set cut off there reaches into
/// a folder whose lock another run has: `more` then holds the folders to
/// lock as well, in the fixed order, before trying again. Failed when a
/// journal of the run's user cannot be read or carried out.
Tidy tidyall(Locks& locks, std::vector<std::string>& more);

/// Whether the folder was found, when it was cleared, to be one that
/// cannot be listed: its temporary files are then recorded by name.
bool unlisted(const std::string& prefix);

/// Records the name of a temporary file about to be made in a folder that
/// cannot be listed, where the next run there looks; false when it cannot.
bool recordtemp(const std::string& prefix, const std::string& name);

/// Drops, from the record of each locked folder that cannot be listed, the
/// temporary files that have gone, and the record once none is left.
void sweeprecords(const Locks& locks);

#endif  // PIXROM_IO_REPAIR_H_
