/*
 * Cuts paths as text at the last separator, without asking the file system.
 */
#include "paths.h"

std::string folderof(const std::string& path) {
#if defined(_WIN32)
  const size_t slash = path.find_last_of("/\\");
#else
  const size_t slash = path.rfind('/');
#endif
  // "a/b.raw" gives "a/", and "b.raw" gives "".
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string folderpath(const std::string& path) {
  const std::string dir = folderof(path);
  return dir.empty() ? "." : dir;
}
