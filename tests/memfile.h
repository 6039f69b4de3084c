// A stream that collects what is written to it, for checking writer output.
#ifndef PIXROM_TESTS_MEMFILE_H_
#define PIXROM_TESTS_MEMFILE_H_

#include <cstdio>
#include <cstdlib>
#include <string>

struct MemFile {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
};

/// Closes the stream and returns everything written to it.
inline std::string memtext(MemFile& m) {
  std::fclose(m.stream);
  std::string text(m.data, m.size);
  std::free(m.data);
  return text;
}

#endif  // PIXROM_TESTS_MEMFILE_H_
