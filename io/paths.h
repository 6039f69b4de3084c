// Names of files and their folders, on every system the tools run on.
#ifndef PIXROM_IO_PATHS_H_
#define PIXROM_IO_PATHS_H_

#include <string>

/// The folder part of a path, its last separator included; empty when it
/// has none. The separator is '/', and on Windows '\\' as well.
std::string folderof(const std::string& path);

/// The folder of a path as the system takes it: "." for a bare name.
std::string folderpath(const std::string& path);

#endif  // PIXROM_IO_PATHS_H_
