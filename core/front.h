// The command-line front end shared by both tools.
#ifndef PIXROM_CORE_FRONT_H_
#define PIXROM_CORE_FRONT_H_

#include <cstdint>

#include "console.h"

/// One conversion of a tool: columns, rows and base name in, exit status out.
using Conversion = int32_t (*)(int32_t columns, int32_t rows, const char* base);

/// Reads a count the way atoi does (blanks, one sign, digits up to the first
/// non-digit), clamping values past the 32-bit range to its nearest end.
int32_t arg2int(const char* text);

/// Checks the four arguments, picks the mode from the first character of the
/// first one and returns the chosen conversion's status. Prints the usage
/// text or the mode error and returns 1 otherwise. Every status has been
/// through stdoutstatus.
int32_t args2vhd(int argc, char** argv, Conversion onebit, Conversion eightbit);

#endif  // PIXROM_CORE_FRONT_H_
