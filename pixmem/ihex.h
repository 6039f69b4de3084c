// Intel HEX: the words' bytes in data records of 16, each segment of
// 64 KiB past the first opened by an extended linear address record.
#ifndef PIXROM_PIXMEM_IHEX_H_
#define PIXROM_PIXMEM_IHEX_H_

#include <cstddef>

#include "memout.h"

/// Puts whole Intel HEX records of the bytes of up to n pixels, with the
/// bytes that a record still lacks kept for the next; returns how many.
size_t memrecords(MemOut& m, const unsigned char* bytes, size_t n);

/// One word's bytes, shape.bytes of them, into the records.
void hexword(MemOut& m, const unsigned char* bytes);

/// The record of the bytes still kept, if any.
void hexflush(MemOut& m);

#endif  // PIXROM_PIXMEM_IHEX_H_
