// Stream calls without per-call locking: the tools are single-threaded and
// these calls sit on the per-sample path.
#ifndef PIXROM_CORE_FASTIO_H_
#define PIXROM_CORE_FASTIO_H_

#include <cstdio>

#if defined(_WIN32)
// The system msvcrt.dll has no _fwrite_nolock; its fwrite takes the lock.
#define px_getc _getc_nolock
#define px_putc _putc_nolock
#define px_fwrite fwrite
#else
#define px_getc getc_unlocked
#define px_putc putc_unlocked
#define px_fwrite fwrite_unlocked
#endif

/// A run of bytes inside a stream's own buffer: the unread part of a reading
/// stream's, or the free part of a writing stream's. Bytes taken from or put
/// into it are taken from or put into the stream itself, exactly as getc and
/// putc do, but many at a time. Where the C library keeps its buffers out of
/// reach the window is empty, and callers go through the calls above.
struct Window {
  char* next;
  char* end;
};

#if defined(__GLIBC__)
// The same fields that glibc's getc and putc macros use.
inline Window readwindow(FILE* f) { return {f->_IO_read_ptr, f->_IO_read_end}; }
inline void readadvance(FILE* f, char* next) { f->_IO_read_ptr = next; }
inline Window writewindow(FILE* f) {
  return {f->_IO_write_ptr, f->_IO_write_end};
}
inline void writeadvance(FILE* f, char* next) { f->_IO_write_ptr = next; }
#else
inline Window readwindow(FILE*) { return {nullptr, nullptr}; }
inline void readadvance(FILE*, char*) {}
inline Window writewindow(FILE*) { return {nullptr, nullptr}; }
inline void writeadvance(FILE*, char*) {}
#endif

#endif  // PIXROM_CORE_FASTIO_H_
