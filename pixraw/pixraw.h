// The picture-to-raw conversion: options, decoding, the steps of picture.h
// and the raw file, written all or nothing.
#ifndef PIXROM_PIXRAW_PIXRAW_H_
#define PIXROM_PIXRAW_PIXRAW_H_

#include <cstdint>

/// Runs pixraw with its command line; returns the exit status.
int32_t pixraw2raw(int argc, char** argv);

#endif  // PIXROM_PIXRAW_PIXRAW_H_
