// The options, one at a time, each checked before anything is opened.
#include "options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commit.h"
#include "iomessages.h"
#include "names.h"
#include "picture.h"
#include "preview.h"
#include "quantise.h"
#include "texts.h"

namespace {

// Fills an Options from argv in two stages. parse has getopt_long split the words and hands each
// option to takeoption, which checks its value and stores it at once. Conflicts between options
// wait until the loop ends, in palettealone and screenalone, so the order on the command line does
// not decide them. The picture's name and the output's base name are settled last. Throughout, -1
// means go on and 0 or 1 is an exit status; takeoption's 2 stays inside, turned by parse into the
// usage and a 1.
void printusage() {
  for (const char* const* line = rawusage; *line != nullptr; ++line) {
    std::fputs(*line, stdout);
  }
}

// COLxFIL, each a whole number from 1 to maxside and nothing else.
bool parsesize(const char* text, int& columns, int& rows) {
  char* end = nullptr;
  const long c = std::strtol(text, &end, 10);
  // strtol leaves end at the first character it did not read: for "640x480" c is 640 and end is on
  // the x. An end still at text means there was no number.
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* second = end + 1;
  const long r = std::strtol(second, &end, 10);
  if (end == second || *end != '\0' || text[0] == '-' || *second == '-') {
    return false;
  }
  // Compared while still long: a number too big for strtol comes back as LONG_MAX and is refused
  // here, before the casts could cut it down.
  if (c < 1 || r < 1 || c > maxside || r > maxside) return false;
  columns = static_cast<int>(c);
  rows = static_cast<int>(r);
  return true;
}

bool parsethreshold(const char* text, int& threshold) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // strtol skips leading blanks and takes a sign, so the first character must itself be a digit. 0
  // is refused: every sample would reach it and come out white.
  if (end == text || *end != '\0' || text[0] < '0' || text[0] > '9' || v < 1 ||
      v > 255) {
    return false;
  }
  threshold = static_cast<int>(v);
  return true;
}

bool parsecolors(const char* text, int& colors) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || text[0] < '0' || text[0] > '9' ||
      v < mincolors || v > maxcolors) {
    return false;
  }
  colors = static_cast<int>(v);
  return true;
}

// The screen's levels are 8-bit samples: no one bit beside them.
bool screenalone(const Options& o) {
  if (!o.steps.screen || !o.steps.onebit) return true;
  // In takeoption only a plain --difuminado sets onebit without leaving its name in onebitonly,
  // hence the fallback.
  std::printf(msgscreenonebit,
              o.onebitonly != nullptr ? o.onebitonly : "--difuminado");
  return false;
}

// A palette's raw file holds indices: no planes of colour, no one bit;
// --difuminado dithers over the palette instead.
bool palettealone(Options& o) {
  if (o.colors == 0) return screenalone(o);
  if (o.steps.channels == 3) {
    std::fputs(msgpalettecolor, stdout);
    return false;
  }
  if (o.onebitonly != nullptr) {
    std::printf(msgpaletteonebit, o.onebitonly);
    return false;
  }
  // With onebitonly null, onebit can only come from a plain --difuminado, which here asks for
  // dithering over the palette.
  o.steps.onebit = false;
  // Over a palette, dithering is for the screen whichever is asked.
  o.steps.dither = o.steps.dither || o.steps.screen;
  o.steps.screen = false;
  return true;
}

// -o's name: no folder, and no .raw twice.
bool outputname(const char* text, Options& o) {
  std::string name = text;
  if (!folderof(name).empty()) {
    std::printf(msgfolder, text);
    return false;
  }
  const size_t n = std::strlen(rawextension);
  // Strictly longer, so that a name that is nothing but the extension is not emptied. Only one
  // ending goes: foto.raw.raw leaves foto.raw.
  if (name.size() > n && name.compare(name.size() - n, n, rawextension) == 0) {
    name.erase(name.size() - n);
  }
  o.given = name;
  o.base = identifier(name);
  return true;
}

// One option; returns -1 to go on, or the status to end with.
int takeoption(int ch, const char* arg, Options& o) {
  switch (ch) {
    case 'c':
      o.steps.channels = 3;
      return -1;
    case 'd':
      // The value is optional, so getopt takes it only when joined, as in --difuminado=444; a
      // separate 444 would count as the picture's name.
      if (arg == nullptr) {
        o.steps.dither = o.steps.onebit = true;
        return -1;
      }
      if (std::strcmp(arg, "444") != 0) {
        std::printf(msgditherkind, arg);
        return 1;
      }
      o.steps.screen = true;
      return -1;
    case 'i':
      o.steps.invert = o.steps.onebit = true;
      o.onebitonly = "--invertir";
      return -1;
    case 'u':
      if (!parsethreshold(arg, o.steps.threshold)) {
        std::printf(msgthreshold, arg);
        return 1;
      }
      o.steps.onebit = true;
      o.onebitonly = "--umbral";
      return -1;
    case 'p':
      if (!parsecolors(arg, o.colors)) {
        std::printf(msgcolors, arg);
        return 1;
      }
      return -1;
    case 'o':
      return outputname(arg, o) ? -1 : 1;
    case 'f':
      if (std::strcmp(arg, "clave") != 0 && std::strcmp(arg, "texto") != 0) {
        std::printf(msgformat, arg);
        return 1;
      }
      // Only the two words checked above get here, so the first letter tells them apart.
      o.keys = arg[0] == 'c';
      return -1;
    case 'h':
      printusage();
      return 0;
    case 'V':
      std::printf(pixrawversion, PIXROM_VERSION);
      return 0;
    case 'g':
      o.keepturn = true;
      return -1;
    case 'v':
      if (!previewcan()) {
        std::fputs(msgnopreview, stdout);
        return 1;
      }
      o.preview = arg;
      return -1;
    case 't':
      if (!parsesize(arg, o.steps.columns, o.steps.rows)) {
        std::printf(msgsize, arg, maxside);
        return 1;
      }
      o.resize = true;
      return -1;
  }
  return 2;
}

}  // namespace

int parse(int argc, char** argv, Options& o) {
  static const option longs[] = {
      {"color", no_argument, nullptr, 'c'},
      {"tamano", required_argument, nullptr, 't'},
      {"difuminado", optional_argument, nullptr, 'd'},
      {"umbral", required_argument, nullptr, 'u'},
      {"invertir", no_argument, nullptr, 'i'},
      {"salida", required_argument, nullptr, 'o'},
      {"formato", required_argument, nullptr, 'f'},
      {"paleta", required_argument, nullptr, 'p'},
      {"sin-girar", no_argument, nullptr, 'g'},
      {"vista", required_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages; with the leading colon in the short options, a missing value
  // comes back as ':' and an unknown option as '?', both ending in takeoption's 2.
  opterr = 0;
  for (int ch;
       (ch = getopt_long(argc, argv, ":ct:do:hV", longs, nullptr)) != -1;) {
    const int ended = takeoption(ch, optarg, o);
    if (ended == 2) {
      std::printf(msgoption, argv[optind - 1]);
      printusage();
      return 1;
    }
    if (ended >= 0) return ended;
  }
  if (!palettealone(o)) return 1;
  // Exactly one word must remain after the options. With two pictures and no options, argc is 3
  // and optind 1, so the second is named as extra.
  if (optind != argc - 1) {
    if (optind >= argc) std::fputs(msgnoimage, stdout);
    if (optind < argc - 1) std::printf(msgextra, argv[optind + 1]);
    printusage();
    return 1;
  }
  // Points into argv, not a copy.
  o.image = argv[optind];
  if (o.given.empty() && o.base.empty()) {
    o.given = picturename(o.image);
    o.base = identifier(o.given);
  }
  // Refused before anything is written: the ROM tool suggested would
  // otherwise fail on its own file's name.
  if (o.base.size() > maxbase) {
    std::printf(msglongname, o.base.c_str(), int(maxbase));
    return 1;
  }
  return -1;
}
