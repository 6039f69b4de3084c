// Page-aligned blocks between the files and the conversion loops: the only
// code that moves a file's bytes. Reads and writes go straight to the
// system in whole blocks, so the loops work on plain arrays and no C
// library's stream layout matters.
#ifndef PIXROM_IO_BLOCKIO_H_
#define PIXROM_IO_BLOCKIO_H_

#include <cstddef>
#include <cstdint>
#include <vector>

/// Bytes a block holds: large enough that each system call moves a lot,
/// small enough that the blocks of a run stay in the cache.
constexpr size_t blocksize = size_t{128} * 1024;

/// Room past a writer's block for the one entry that straddles its end.
constexpr size_t blockslack = 64;

/// The platform's line end in generated text files.
#if defined(_WIN32)
constexpr char lineend[] = "\r\n";
#else
constexpr char lineend[] = "\n";
#endif
constexpr size_t lineendlen = sizeof lineend - 1;

/// Opens a file for reading as raw bytes; -1 when it cannot be opened.
int rawopen(const char* name);

/// Reads a whole file of at most `limit` bytes into data; false when it
/// cannot be read or is larger.
bool readwhole(int fd, std::vector<unsigned char>& data, size_t limit);

/// Reads at most n bytes, again when a signal interrupts the read: the
/// count read, 0 at the end of the file, -1 on an error.
long sysread(int fd, void* buf, size_t n);

/// Writes all n bytes, resuming after a short write or a signal; false on
/// an error.
bool syswrite(int fd, const char* p, size_t n);

/// Closes a descriptor; returns 0, or -1 when closing fails.
int fdclose(int fd);

/// Page-aligned memory for the blocks of readers, writers and the tee.
void* pagealloc(size_t bytes);
void pagefree(void* p);

/// One pass over a file whose blocks several readers take in turn, each on
/// its own thread, so that the file is read from the system only once.
struct Tee;

/// Reads a file a block at a time, on its own or as one of the readers of
/// a Tee. Past its end every sample is 255, as the tools have always read
/// a missing sample.
struct BlockReader {
  int fd = -1;
  Tee* tee = nullptr;                   // the shared blocks it takes, if any
  int64_t taken = 0;                    // shared blocks taken so far
  bool holding = false;                 // the last of them is still in use
  unsigned char* block = nullptr;       // page-aligned, blocksize bytes
  const unsigned char* next = nullptr;  // first sample not yet taken
  const unsigned char* end = nullptr;   // one past the last sample held
  bool ended = false;                   // the file has no more bytes
  bool failed = false;                  // a read failed; nothing more is read
};

/// Gives the reader its block; false when there is no memory for it.
bool readerinit(BlockReader& r, int fd);
void readerfree(BlockReader& r);

/// Makes at least `unit` samples available at r.next, refilling as needed,
/// and returns how many whole units are there; 0 only after a read error.
/// A shared block holds whole pixels, so a tee's reader never carries part
/// of one; a reader of its own (a colour run on one thread takes units of
/// 3) moves what a short read left over in front of its block. unit is at
/// most 8.
size_t readerunits(BlockReader& r, size_t unit);

/// Collects output text into whole blocks and writes each one at once.
struct BlockWriter {
  int fd = -1;
  char* block = nullptr;  // page-aligned, blocksize + blockslack bytes
  size_t fill = 0;
  bool failed = false;  // a write failed; nothing more is written
  int error = 0;        // the failed write's errno, for its message
};

bool writerinit(BlockWriter& w, int fd);
void writerfree(BlockWriter& w);

/// Writes the first block when the fill has reached it, keeping what lies
/// past it for the next one.
void writerspill(BlockWriter& w);

/// Appends n bytes, however many blocks they span.
void writerput(BlockWriter& w, const char* bytes, size_t n);

/// Writes whatever is held, a last partial block included.
void writerflush(BlockWriter& w);

/// How many items of `each` bytes (at most blockslack) may be put at
/// w.block + w.fill before writerspill must run: at least one whenever the
/// fill is below blocksize, as it always is after writerspill.
inline size_t writerslots(const BlockWriter& w, size_t each) {
  return (blocksize - w.fill + each - 1) / each;
}

#endif  // PIXROM_IO_BLOCKIO_H_
