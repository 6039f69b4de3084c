// A block writer whose bytes land in an anonymous temporary file, for
// checking writer output.
#ifndef PIXROM_TESTS_MEMFILE_H_
#define PIXROM_TESTS_MEMFILE_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "blockio.h"

struct MemFile {
  FILE* file = std::tmpfile();
  BlockWriter stream;
  MemFile() {
    if (file == nullptr || !writerinit(stream, fileno(file))) std::abort();
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
};

/// Flushes the writer and returns everything written to it.
inline std::string memtext(MemFile& m) {
  writerflush(m.stream);
  writerfree(m.stream);
  std::string text;
  std::rewind(m.file);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, m.file)) > 0) text.append(buf, n);
  std::fclose(m.file);
  return text;
}

#endif  // PIXROM_TESTS_MEMFILE_H_
