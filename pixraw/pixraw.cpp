#include "pixraw.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "commit.h"
#include "console.h"
#include "fit.h"
#include "iomessages.h"
#include "names.h"
#include "orient.h"
#include "palettefile.h"
#include "picture.h"
#include "preview.h"
#include "quantise.h"
#include "rawfile.h"
#include "texts.h"

namespace {

struct Options {
  RawSteps steps;
  bool keys = false;  // the facts as clave=valor lines, for scripts
  bool resize = false;
  bool keepturn = false;  // the picture as stored, whatever EXIF says
  std::string base;       // empty: from the picture's name
  std::string given;      // the name the base was made from
  std::string preview;    // --vista's PNG, empty without it
  const char* image = nullptr;
  int colours = 0;                   // --paleta's N; 0 without a palette
  const char* onebitonly = nullptr;  // an option of one bit a pixel given
};

void printusage() {
  for (const char* const* line = rawusage; *line != nullptr; ++line) {
    std::fputs(*line, stdout);
  }
}

// COLxFIL, each a whole number from 1 to maxside and nothing else.
bool parsesize(const char* text, int& columns, int& rows) {
  char* end = nullptr;
  const long c = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* second = end + 1;
  const long r = std::strtol(second, &end, 10);
  if (end == second || *end != '\0' || text[0] == '-' || *second == '-') {
    return false;
  }
  if (c < 1 || r < 1 || c > maxside || r > maxside) return false;
  columns = static_cast<int>(c);
  rows = static_cast<int>(r);
  return true;
}

bool parsethreshold(const char* text, int& threshold) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || text[0] < '0' || text[0] > '9' || v < 1 ||
      v > 255) {
    return false;
  }
  threshold = static_cast<int>(v);
  return true;
}

bool parsecolours(const char* text, int& colours) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || text[0] < '0' || text[0] > '9' ||
      v < mincolours || v > maxcolours) {
    return false;
  }
  colours = static_cast<int>(v);
  return true;
}

// The screen's levels are 8-bit samples: no one bit beside them.
bool screenalone(const Options& o) {
  if (!o.steps.screen || !o.steps.onebit) return true;
  std::printf(msgscreenonebit,
              o.onebitonly != nullptr ? o.onebitonly : "--difuminado");
  return false;
}

// A palette's raw file holds indices: no planes of colour, no one bit;
// --difuminado dithers over the palette instead.
bool palettealone(Options& o) {
  if (o.colours == 0) return screenalone(o);
  if (o.steps.channels == 3) {
    std::fputs(msgpalettecolour, stdout);
    return false;
  }
  if (o.onebitonly != nullptr) {
    std::printf(msgpaletteonebit, o.onebitonly);
    return false;
  }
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
      if (!parsecolours(arg, o.colours)) {
        std::printf(msgcolours, arg);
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

// Returns -1 to go on, or the status to end with.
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
  if (optind != argc - 1) {
    if (optind >= argc) std::fputs(msgnoimage, stdout);
    if (optind < argc - 1) std::printf(msgextra, argv[optind + 1]);
    printusage();
    return 1;
  }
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

long long mib(int64_t bytes) {
  return static_cast<long long>((bytes + (1 << 20) - 1) >> 20);
}

// A temporary file that failed: past the disk budget, or the system's
// reason after the message.
void sayspill(const char* message, const char* image) {
  const SpillFailure& f = spillfailure();
  if (f.need > 0) {
    std::printf(msgspillbudget, image, mib(f.need), mib(spillbudget));
  } else {
    std::printf(message, image, reasonof(f.error));
  }
}

void sayerror(PictureError e, const Decoder& d, const Options& o) {
  const char* image = o.image;
  switch (e) {
    case PictureError::none:
      break;
    case PictureError::notimage:
      std::printf(msgnotpicture, image);
      break;
    case PictureError::unsupported:
      std::printf(msgunsupported, image, d.unsupported);
      break;
    case PictureError::empty:
      std::printf(msgempty, image);
      break;
    case PictureError::toolarge:
      std::printf(msgbig, image, maxinputside, maxinputside, "");
      break;
    case PictureError::corrupt:
      std::printf(msgcorrupt, image);
      break;
    case PictureError::nomemory:
      std::printf(msgnomemory, image);
      break;
    case PictureError::spill:
      sayspill(msgspill, image);
      break;
    case PictureError::chunk:
      std::printf(msgchunk, image, int(pngchunklimit >> 20));
      break;
    case PictureError::budget:
      std::printf(msgbudget, image,
                  static_cast<long long>((d.need + (1 << 20) - 1) >> 20),
                  static_cast<long long>(decodebudget >> 20));
      break;
  }
}

// A ROM past every board the project knows: a size that fits the
// smallest, for the ROM of the command suggested.
void sayfit(const RawSteps& s, bool keys) {
  const int bitsperpixel = (s.onebit ? 1 : 8) * s.channels;
  const long long bits =
      static_cast<long long>(s.columns) * s.rows * bitsperpixel;
  if (bits <= largestboard.bits) return;
  int c = 0, r = 0;
  fittingsize(s.columns, s.rows, bitsperpixel, c, r);
  if (keys) {
    std::printf(keyfit, c, r);
    return;
  }
  std::printf(msgfit, bits, largestboard.name,
              static_cast<long long>(largestboard.bits), c, r,
              smallestboard.name, static_cast<long long>(smallestboard.bits));
}

void sayturn(const Options& o, const Decoder& d) {
  if (o.keepturn) {
    std::printf(msgunturned, o.image, d.orientation);
  } else {
    std::printf(msgturned, o.image, d.orientation,
                orientationwords(d.orientation));
  }
}

// pixmem's command: colour as the 4/4/4 VGA boards show it.
std::string memorder(const Options& o, char mode) {
  const RawSteps& s = o.steps;
  return std::string(memtool) +
         (s.channels == 3 ? std::string("rgb444") : std::string(1, mode)) +
         ' ' + std::to_string(s.columns) + ' ' + std::to_string(s.rows) + ' ' +
         o.base;
}

void sayfacts(const Options& o, const Decoder& d, const std::string& rawname,
              const RawResult& r) {
  const RawSteps& s = o.steps;
  const char* tool = s.channels == 3 ? "pixeltriad" : "pixmono";
  const char mode = s.onebit ? '1' : '8';
  const std::string mem = memorder(o, mode);
  if (o.keys) {
    std::printf(keycolumns, s.columns);
    std::printf(keyrows, s.rows);
    std::printf(keyraw, rawname.c_str());
    std::printf(keybase, o.base.c_str());
    const std::string command = std::string(tool) + ' ' + mode + ' ' +
                                std::to_string(s.columns) + ' ' +
                                std::to_string(s.rows) + ' ' + o.base;
    std::printf(keycommand, command.c_str());
    std::printf(keymemcommand, mem.c_str());
    sayfit(s, true);
    return;
  }
  std::printf(msgpicture, o.image, d.columns, d.rows);
  if (d.orientation != 1) sayturn(o, d);
  if (d.animated) std::printf(msgframes, o.image);
  if (o.base != o.given) {
    std::printf(msgrenamed, o.given.c_str(), o.base.c_str());
  }
  std::printf(
      msgwritten, rawname.c_str(), static_cast<long long>(r.samples),
      s.channels == 3 ? "rojo, verde y azul por pixel" : "gris por pixel");
  if (!o.preview.empty()) std::printf(msgpreviewwritten, o.preview.c_str());
  if (!r.bright || !r.dark) {
    std::printf(msgonecolour, r.bright ? "blanca" : "negra");
  }
  std::printf(msgnext, tool, mode, s.columns, s.rows, o.base.c_str());
  std::printf(msgnextmem, mem.c_str());
  const long long pixels = static_cast<long long>(s.columns) * s.rows;
  std::printf(msgbits, s.channels == 3 ? ", por cada plano de color" : "",
              pixels, s.rows, s.columns, 8 * pixels, pixels);
  sayfit(s, false);
}

// The picture's size checked against the caps; the raw file's set.
bool fits(Options& o, const Decoder& d) {
  if (o.resize) return true;
  o.steps.columns = d.columns;
  o.steps.rows = d.rows;
  if (d.columns <= maxside && d.rows <= maxside) return true;
  std::printf(msgbig, o.image, maxside, maxside, msgbighint);
  return false;
}

int indexed(Options& o, Decoder& d, const std::string& rawname);

int decoded(Options& o, Decoder& d) {
  if (!fits(o, d)) return 1;
  const std::string rawname = o.base + rawextension;
  if (o.colours > 0) return indexed(o, d, rawname);
  // The raw file is written beside the picture's name: never over the
  // picture itself, as a PGM named .raw would be.
  const std::string& preview = o.preview;
  for (const std::string* name : {&rawname, &preview}) {
    if (!name->empty() && samefile(o.image, name->c_str())) {
      std::printf(msgsame, name->c_str());
      return 1;
    }
  }
  const RawResult r = writerawfile(d, o.steps, rawname, o.preview);
  const char* failed = r.failed == 1 ? o.preview.c_str() : rawname.c_str();
  if (r.picture != PictureError::none) {
    sayerror(r.picture, d, o);
  } else if (!r.created && r.error != 0) {
    std::printf(msgcreatewhy, failed, reasonof(r.error));
  } else if (!r.created) {
    std::printf(msgcreate, failed);
  } else if (!r.written && r.error != 0) {
    std::printf(msgwritewhy, failed, reasonof(r.error));
  } else if (!r.written) {
    std::printf(msgwrite, failed);
  } else {
    sayfacts(o, d, rawname, r);
  }
  return r.written ? 0 : 1;
}

void saypalette(const Options& o, const Decoder& d, const std::string& rawname,
                const std::string& palettename, const PaletteResult& r) {
  const RawSteps& s = o.steps;
  const std::string palettebase = o.base + palettesuffix;
  if (o.keys) {
    std::printf(keycolumns, s.columns);
    std::printf(keyrows, s.rows);
    std::printf(keyraw, rawname.c_str());
    std::printf(keybase, o.base.c_str());
    const std::string command = "pixmono 8 " + std::to_string(s.columns) + ' ' +
                                std::to_string(s.rows) + ' ' + o.base;
    std::printf(keycommand, command.c_str());
    std::printf(keypalette, palettename.c_str());
    std::printf(keycolours, o.colours);
    return;
  }
  std::printf(msgpicture, o.image, d.columns, d.rows);
  if (d.animated) std::printf(msgframes, o.image);
  if (o.base != o.given) {
    std::printf(msgrenamed, o.given.c_str(), o.base.c_str());
  }
  std::printf(msgwritten, rawname.c_str(), static_cast<long long>(r.samples),
              "un indice de la paleta por pixel");
  std::printf(msgpalettewritten, palettename.c_str(), 3 * o.colours, o.colours);
  if (!o.preview.empty()) std::printf(msgpreviewwritten, o.preview.c_str());
  if (r.exact) {
    std::printf(msgexactcolours, r.used);
  } else {
    std::printf(msgchosencolours, r.used);
  }
  std::printf(msgpalettenext, s.columns, s.rows, o.base.c_str(), o.colours,
              palettebase.c_str());
  int bits = 1;
  while ((1 << bits) < o.colours) ++bits;
  std::printf(msgpalettebits, static_cast<long long>(r.samples), bits,
              bits * static_cast<long long>(r.samples), o.colours);
}

// --paleta: the index file and the palette's file, as one set.
int indexed(Options& o, Decoder& d, const std::string& rawname) {
  const std::string palettename = o.base + palettesuffix + rawextension;
  const std::string& preview = o.preview;
  for (const std::string* name : {&rawname, &palettename, &preview}) {
    if (!name->empty() && samefile(o.image, name->c_str())) {
      std::printf(msgsame, name->c_str());
      return 1;
    }
  }
  const PaletteResult r =
      writepalettefiles(d, o.steps, o.colours, rawname, palettename, o.preview);
  const std::string* names[3] = {&rawname, &palettename, &o.preview};
  const int which = r.uncreated >= 0 ? r.uncreated : std::max(r.unwritten, 0);
  const std::string& failed = *names[which];
  if (r.picture != PictureError::none) {
    sayerror(r.picture, d, o);
  } else if (r.uncreated >= 0 && r.error != 0) {
    std::printf(msgcreatewhy, failed.c_str(), reasonof(r.error));
  } else if (r.uncreated >= 0) {
    std::printf(msgcreate, failed.c_str());
  } else if (!r.stored) {
    sayspill(msgstore, o.image);
  } else if (!r.written && r.error != 0) {
    std::printf(msgwritewhy, failed.c_str(), reasonof(r.error));
  } else if (!r.written) {
    std::printf(msgwrite, failed.c_str());
  } else {
    saypalette(o, d, rawname, palettename, r);
  }
  return r.written ? 0 : 1;
}

int convert(Options& o, Input& in) {
  Decoder d;
  PictureError e = decoderopen(d, in);
  if (e == PictureError::none && !o.keepturn) e = orientapply(d);
  int status = 1;
  if (e != PictureError::none) {
    sayerror(e, d, o);
  } else {
    status = decoded(o, d);
  }
  decoderfree(d);
  return status;
}

const char* picture = nullptr;
std::new_handler outofmemory = nullptr;

// An allocation that fails outside the paths that check for it: the
// picture named, then the ROM tools' own last resort, which removes the
// temporary file and ends the run.
void picturememory() {
  std::printf(msgnomemory, picture);
  std::fflush(stdout);
  if (outofmemory != nullptr) outofmemory();
  std::_Exit(1);
}

}  // namespace

int32_t pixraw2raw(int argc, char** argv) {
  Options o;
  const int ended = parse(argc, argv, o);
  if (ended >= 0) return stdoutstatus(ended);
  picture = o.image;
  outofmemory = std::set_new_handler(picturememory);
  Input in;
  int status = 1;
  if (!inputopen(in, o.image)) {
    std::printf(msgopenwhy, o.image, reasonof(in.error));
  } else {
    status = convert(o, in);
  }
  inputclose(in);
  return stdoutstatus(status);
}
