// Every text the ROM tools print, in one place, the file layer's included.
// Each "%s" takes a file name.
#ifndef PIXROM_CORE_MESSAGES_H_
#define PIXROM_CORE_MESSAGES_H_

#include "iomessages.h"

/// The usage text; only its first line has a conversion: the invocation
/// name.
extern const char* const usagelines[13];

constexpr char msgmode[] = "Error: el primer argumento solo puede ser 1 u 8\n";

#endif  // PIXROM_CORE_MESSAGES_H_
