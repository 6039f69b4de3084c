// One pass over a file whose blocks several readers take in turn, each on
// its own thread, so that the file is read from the system only once.
#ifndef PIXROM_IO_TEE_H_
#define PIXROM_IO_TEE_H_

#include <cstddef>

#include "blockio.h"

/// Bytes of a shared block: a whole number of pixels of one and of three
/// samples, so that no pixel straddles two blocks.
constexpr size_t teeblock = 3 * 2 * blocksize;
static_assert(teeblock % 3 == 0, "a shared block holds whole pixels");

/// Shared blocks in memory: the tee fills one while the readers convert the
/// other, so it runs at most this many blocks ahead of the slowest reader.
constexpr int teeslots = 2;
static_assert(teeslots >= 2, "the tee reads while the readers convert");

/// A tee over fd for `readers` readers; null when memory runs out.
Tee* teenew(int fd, int readers);
void teefree(Tee* t);

/// Reads the file into the shared blocks as fast as the slowest reader
/// takes them, until every reader has quit or a read fails.
void teerun(Tee* t);

/// Makes r one of the tee's readers.
void readerjoin(BlockReader& r, Tee* t);

/// The reader takes no more shared blocks; every reader must quit once.
void readerquit(BlockReader& r);

/// Gives back the shared block that r holds and takes the next one,
/// waiting for it; false after a read error. For readerunits.
bool teetake(BlockReader& r);

#endif  // PIXROM_IO_TEE_H_
