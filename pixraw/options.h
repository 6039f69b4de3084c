// pixraw's command line: its options, checked and taken, and the usage.
#ifndef PIXROM_PIXRAW_OPTIONS_H_
#define PIXROM_PIXRAW_OPTIONS_H_

#include <string>

#include "rawfile.h"

struct Options {
  RawSteps steps;
  bool keys = false;  // the facts as clave=valor lines, for scripts
  bool resize = false;
  bool keepturn = false;  // the picture as stored, whatever EXIF says
  std::string base;       // empty: from the picture's name
  std::string given;      // the name the base was made from
  std::string preview;    // --vista's PNG, empty without it
  const char* image = nullptr;
  int colors = 0;                    // --paleta's N; 0 without a palette
  const char* onebitonly = nullptr;  // an option of one bit a pixel given
};

/// Parses the command line; returns -1 to go on, or the status to end
/// with, its messages (or the usage, or the version) printed.
int parse(int argc, char** argv, Options& o);

#endif  // PIXROM_PIXRAW_OPTIONS_H_
