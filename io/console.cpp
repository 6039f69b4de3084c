/*
 * Folds a standard output error, from an earlier write or this flush, into the exit status.
 */
#include "console.h"

#include <cstdio>

#include "iomessages.h"

int32_t stdoutstatus(int32_t status) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  std::fputs(msgstdout, stderr);
  return status == 0 ? 1 : status;
}
