#include "pixraw.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blockio.h"
#include "commit.h"
#include "front.h"
#include "messages.h"
#include "picture.h"
#include "texts.h"

namespace {

// No picture file that stb can decode within the size cap comes near this.
constexpr size_t maxfile = size_t{1} << 30;

struct Options {
  bool colour = false;
  bool dither = false;
  bool keys = false;          // the facts as clave=valor lines, for scripts
  int columns = 0, rows = 0;  // 0: keep the picture's size
  std::string base;           // empty: from the picture's name
  const char* image = nullptr;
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

// The picture's file name without its folder or its extension.
std::string basename(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Returns -1 to go on, or the status to end with.
int parse(int argc, char** argv, Options& o) {
  static const option longs[] = {
      {"color", no_argument, nullptr, 'c'},
      {"tamano", required_argument, nullptr, 't'},
      {"difuminado", no_argument, nullptr, 'd'},
      {"salida", required_argument, nullptr, 'o'},
      {"formato", required_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (int ch;
       (ch = getopt_long(argc, argv, ":ct:do:hV", longs, nullptr)) != -1;) {
    switch (ch) {
      case 'c':
        o.colour = true;
        break;
      case 'd':
        o.dither = true;
        break;
      case 'o':
        o.base = optarg;
        break;
      case 'f':
        if (std::strcmp(optarg, "clave") != 0 &&
            std::strcmp(optarg, "texto") != 0) {
          std::printf(msgformat, optarg);
          return 1;
        }
        o.keys = optarg[0] == 'c';
        break;
      case 'h':
        printusage();
        return 0;
      case 'V':
        std::printf(pixrawversion, PIXROM_VERSION);
        return 0;
      case 't':
        if (!parsesize(optarg, o.columns, o.rows)) {
          std::printf(msgsize, optarg, maxside);
          return 1;
        }
        break;
      default:
        std::printf(msgoption, argv[optind - 1]);
        printusage();
        return 1;
    }
  }
  if (optind != argc - 1) {
    if (optind >= argc) std::fputs(msgnoimage, stdout);
    printusage();
    return 1;
  }
  o.image = argv[optind];
  if (o.base.empty()) o.base = basename(o.image);
  return -1;
}

// Reads and decodes the picture, naming it in any failure.
bool load(const char* image, Picture& p) {
  const int fd = rawopen(image);
  std::vector<unsigned char> data;
  const bool read = fd >= 0 && readwhole(fd, data, maxfile);
  if (fd >= 0) fdclose(fd);
  if (!read) {
    std::printf(msgrawopen, image);
    return false;
  }
  switch (decodepicture(data.data(), data.size(), p)) {
    case PictureError::none:
      return true;
    case PictureError::notimage:
      std::printf(msgnotimage, image);
      break;
    case PictureError::corrupt:
      std::printf(msgcorrupt, image);
      break;
    case PictureError::empty:
      std::printf(msgempty, image);
      break;
    case PictureError::toolarge:
      std::printf(msgtoolarge, image, maxside, maxside);
      break;
  }
  return false;
}

// Writes the samples as the raw file, all or nothing, as the ROM files are.
bool writeraw(const std::string& name, const std::vector<uint8_t>& samples) {
  commitguard();
  OutFile f;
  if (!commitcreate(f, name)) {
    std::printf(msgcreate, name.c_str());
    commitfinish(&f, 1, false);
    return false;
  }
  BlockWriter w;
  if (!writerinit(w, f.fd)) std::abort();
  writerput(w, reinterpret_cast<const char*>(samples.data()), samples.size());
  writerflush(w);
  bool ok = !w.failed;
  writerfree(w);
  ok = commitclose(f) && ok;
  ok = commitfinish(&f, 1, ok) < 0 && ok;
  if (!ok) std::printf(msgwrite, name.c_str());
  return ok;
}

void report(const Options& o, const Picture& p, const std::string& rawname) {
  const char* tool = o.colour ? "pixeltriad" : "pixmono";
  const char mode = o.dither ? '1' : '8';
  if (o.keys) {
    std::printf(keycolumns, p.columns);
    std::printf(keyrows, p.rows);
    std::printf(keyraw, rawname.c_str());
    std::printf(keybase, o.base.c_str());
    const std::string command = std::string(tool) + ' ' + mode + ' ' +
                                std::to_string(p.columns) + ' ' +
                                std::to_string(p.rows) + ' ' + o.base;
    std::printf(keycommand, command.c_str());
    return;
  }
  std::printf(msgwritten, rawname.c_str(),
              static_cast<long long>(p.samples.size()),
              o.colour ? "rojo, verde y azul por pixel" : "gris por pixel");
  std::printf(msgnext, tool, mode, p.columns, p.rows, o.base.c_str());
  const long long pixels = static_cast<long long>(p.columns) * p.rows;
  std::printf(msgbits, o.colour ? ", por cada plano de color" : "", pixels,
              p.rows, p.columns, 8 * pixels, pixels);
}

}  // namespace

int32_t pixraw2raw(int argc, char** argv) {
  Options o;
  const int ended = parse(argc, argv, o);
  if (ended >= 0) return stdoutstatus(ended);
  Picture p;
  if (!load(o.image, p)) return stdoutstatus(1);
  if (!o.keys) std::printf(msgpicture, o.image, p.columns, p.rows);
  tochannels(p, o.colour ? 3 : 1);
  if (o.columns > 0) resizearea(p, o.columns, o.rows);
  if (o.dither) dither(p);
  const std::string rawname = o.base + rawextension;
  if (!writeraw(rawname, p.samples)) return stdoutstatus(1);
  report(o, p, rawname);
  return stdoutstatus(0);
}
