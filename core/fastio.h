// Stream calls without per-call locking: the tools are single-threaded and
// these calls sit on the per-sample path.
#ifndef PIXROM_CORE_FASTIO_H_
#define PIXROM_CORE_FASTIO_H_

#include <cstdio>

#if defined(_WIN32)
#define px_getc _getc_nolock
#define px_putc _putc_nolock
#define px_fwrite _fwrite_nolock
#else
#define px_getc getc_unlocked
#define px_putc putc_unlocked
#define px_fwrite fwrite_unlocked
#endif

#endif  // PIXROM_CORE_FASTIO_H_
