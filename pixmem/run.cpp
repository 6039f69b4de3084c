/*
 * Checks a command line, derives the memory's shape from the mode and the picture, and streams the
 * raw file into one memory file. args2mem hands bin and vga to their own functions and otherwise
 * fills a MemRequest for convert, which opens the input, creates the output and calls writeout to
 * move the words. The output takes its place only in commitfinish, which is told whether
 * everything before it succeeded.
 */
#include "run.h"

#include <cstdio>
#include <string>

#include "binimage.h"
#include "bits.h"
#include "blockio.h"
#include "commit.h"
#include "console.h"
#include "formats.h"
#include "memout.h"
#include "memtexts.h"
#include "messages.h"
#include "modes.h"
#include "vgawords.h"
#include "walk.h"

namespace {

// The largest side of a picture, as the largest that pixraw reads.
constexpr int32_t maxcount = 65535;

// A count in plain decimal digits from 1 to maxcount; 0 otherwise.
int32_t count(const char* text) {
  int32_t v = 0;
  if (*text == '\0') return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    v = v * 10 + (*p - '0');
    if (v > maxcount) return 0;
  }
  return v;
}

// The VHDL ROM's address width where its tools can count the words, the
// fewest bits past that; never below 1, since Verilog has no empty port.
int addresswidth(int64_t words) {
  // The loop serves counts past INT32_MAX, which addrbits cannot take. The largest picture, 65535
  // x 65535, has 4294836225 words: 2^31 is too few and 2^32 enough, so w ends at 32 and the shift
  // stays well inside 64 bits.
  int w = 0;
  if (words <= INT32_MAX) {
    w = addrbits(static_cast<int32_t>(words));
  } else {
    while ((int64_t{1} << w) < words) ++w;
  }
  return w < 1 ? 1 : w;
}

// A leading digit passes, which is harmless for names built by shapeof: they start with the mode's
// prefix, so base 8x becomes rom8b_8x.
bool isidentifier(const std::string& name) {
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !name.empty();
}

// A mode without a pack function makes a word of each row: 10 columns by 3 rows give 3 words of 10
// bits, 2 bytes each. In rgb444 the same picture gives 30 words of 12 bits, also 2 bytes. The
// product is taken in 64 bits because two sides of 65535 overflow 32.
MemShape shapeof(const MemMode& mode, int32_t columns, int32_t rows,
                 const char* base) {
  MemShape s;
  const bool rowmode = mode.pack == nullptr;
  s.words = rowmode ? rows : int64_t{columns} * rows;
  s.width = rowmode ? columns : mode.width;
  s.bytes = (s.width + 7) / 8;
  s.addrwidth = addresswidth(s.words);
  s.module = std::string(mode.fileprefix) + base;
  return s;
}

// What can be known to fail before the raw file is opened.
bool fitsformat(const MemFormat& format, const MemShape& s) {
  // Exactly 4 GiB still passes, its last byte being at address 2^32 - 1. Words of one byte cannot
  // reach the limit, since 65535 x 65535 is below 2^32; wider pixel words can.
  const int64_t total = s.words * s.bytes;
  if (format.style == MemStyle::records && total > (int64_t{1} << 32)) {
    std::printf(msghexlarge, static_cast<long long>(total));
    return false;
  }
  if (format.module && !isidentifier(s.module)) {
    std::printf(msgmodule, s.module.c_str());
    return false;
  }
  return true;
}

// What the command line asks for: one file of one format and mode.
struct MemRequest {
  const MemFormat* format;
  const MemMode* mode;
  int32_t columns, rows;
  const char* base;
};

// The run's one output, from its creation to its commit.
bool writeout(const MemRequest& req, const MemShape& shape, int rawfd,
              const std::string& rawname, OutFile& file) {
  BlockReader in;
  MemOut out;
  // When readerinit fails, memoutinit is not called, yet both objects are freed below, so the two
  // free functions must accept an object that was never readied.
  const bool memory =
      readerinit(in, rawfd) && memoutinit(out, file.fd, *req.format, shape);
  WalkResult r;
  if (memory) {
    memopening(out);
    r = rawwalk(in, *req.mode, req.columns, req.rows, out);
    // The closing text requires that all the words were written, so a walk that stopped early
    // skips it. The flush comes after it, and before failed is read, so that an error in the last
    // block counts.
    if (r.how == Walked::ok) memclosing(out);
    writerflush(out.w);
  }
  const bool written = memory && !out.w.failed;
  const bool closed = commitclose(file);
  memoutfree(out);
  readerfree(in);
  if (!memory) {
    std::fputs(msgmemory, stdout);
    return false;
  }
  // The size the raw file should have, one byte a sample; the row mode too reads a whole byte for
  // each pixel.
  const int64_t picture = int64_t{req.columns} * req.rows * req.mode->planes;
  switch (r.how) {
    case Walked::readfailed:
      std::printf(msgread, rawname.c_str());
      return false;
    case Walked::tooshort:
    case Walked::toolong:
      std::printf(msgrawsize, rawname.c_str(),
                  static_cast<long long>(r.rawbytes), req.columns, req.rows,
                  req.mode->key, static_cast<long long>(picture));
      return false;
    case Walked::ok:
    // A walk that ended well may still have lost data in the flush or the close, so both cases go
    // on to the common check below.
    case Walked::writefailed:
      break;
  }
  if (!written || !closed) std::printf(msgwrite, file.name.c_str());
  return written && closed;
}

// The order matters: the format's limits and the raw file are checked before the output is
// created, so a mistyped name creates nothing.
int32_t convert(const MemRequest& req) {
  const MemShape shape = shapeof(*req.mode, req.columns, req.rows, req.base);
  if (!fitsformat(*req.format, shape)) return 1;
  const std::string rawname = std::string(req.base) + rawextension;
  const int rawfd = rawopen(rawname.c_str());
  if (rawfd < 0) {
    std::printf(msgrawopen, rawname.c_str());
    std::fputs(msgrawhint, stdout);
    return 1;
  }
  const std::string name = shape.module + req.format->extension;
  OutFile file;
  bool ok = commitcreate(file, name);
  if (!ok) {
    std::printf(msgcreate, name.c_str());
  } else {
    ok = writeout(req, shape, rawfd, rawname, file);
  }
  // Closed before the commit, so that an error here still stops the output from taking its place;
  // it is reported only if nothing failed earlier.
  if (fdclose(rawfd) != 0 && ok) {
    std::printf(msgread, rawname.c_str());
    ok = false;
  }
  // Called after a failure too, with ok false. A result of 0 or more is the index of a file that
  // could not be finished.
  if (commitfinish(&file, 1, ok) >= 0) {
    std::printf(msgwrite, name.c_str());
    ok = false;
  }
  if (!ok) return 1;
  std::printf(msgmemdone, name.c_str(), static_cast<long long>(shape.words),
              shape.width, shape.addrwidth);
  return 0;
}

}  // namespace

int32_t args2mem(int argc, char** argv) {
  // These come before the count of arguments: a bin command also has six, and would otherwise have
  // bin looked up as a format.
  if (argc > 1 && std::string(argv[1]) == "bin") return args2bin(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "vga") return args2vga(argc, argv);
  if (argc != 6) {
    printmemusage(argc > 0 && argv[0] != nullptr ? argv[0] : "pixmem");
    return stdoutstatus(1);
  }
  MemRequest req{findformat(argv[1]), findmode(argv[2]), count(argv[3]),
                 count(argv[4]), argv[5]};
  // Both keys are looked up before either is judged, so one run reports both mistakes.
  if (req.format == nullptr || req.mode == nullptr) {
    if (req.format == nullptr) std::printf(msgmemformat, argv[1]);
    if (req.mode == nullptr) std::printf(msgmemmode, argv[2]);
    printmemusage(argv[0]);
    return stdoutstatus(1);
  }
  for (int a : {3, 4}) {
    if ((a == 3 ? req.columns : req.rows) == 0) {
      std::printf(msgmemcount, a == 3 ? "columnas" : "filas", argv[a],
                  maxcount);
      return stdoutstatus(1);
    }
  }
  return stdoutstatus(convert(req));
}
