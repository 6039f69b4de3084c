// The end of a run on standard output.
#ifndef PIXROM_IO_CONSOLE_H_
#define PIXROM_IO_CONSOLE_H_

#include <cstdint>

/// The status to end with once standard output has been flushed: a
/// standard output that could not take everything makes a success a
/// failure, said on standard error.
int32_t stdoutstatus(int32_t status);

#endif  // PIXROM_IO_CONSOLE_H_
