// pixmem bin's run: the raw file (and a palette mode's palette file) read
// whole, the image made in memory and written through the set commit, so
// that a failure leaves NOMBRE.bin as it was.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binimage.h"
#include "blockio.h"
#include "commit.h"
#include "console.h"
#include "iomessages.h"
#include "memtexts.h"
#include "rawread.h"

namespace {

bool writeimage(const std::string& name,
                const std::vector<unsigned char>& image) {
  OutFile file;
  if (!commitcreate(file, name)) {
    std::printf(msgcreate, name.c_str());
    return false;
  }
  const bool written = syswrite(
      file.fd, reinterpret_cast<const char*>(image.data()), image.size());
  // Closed even after a failed write, with both results kept, since commitfinish is told of either
  // failure.
  const bool closed = commitclose(file);
  // commitfinish stands first so that short-circuiting cannot skip it: it also runs after a failed
  // write or close. A result of 0 or more from it counts as a failure.
  if (commitfinish(&file, 1, written && closed) >= 0 || !written || !closed) {
    std::printf(msgwrite, name.c_str());
    return false;
  }
  return true;
}

int32_t binconvert(const BinMode& mode, int32_t columns, int32_t rows,
                   const char* base) {
  // Checked before any file is read. The limits also keep binimage's int products small: the
  // largest image, paleta16 at 640 x 480, takes 64 + 320 * 480 = 153664 bytes.
  if (columns > mode.maxcolumns || rows > mode.maxrows) {
    std::printf(msgbinsize, columns, rows, mode.key, mode.maxcolumns,
                mode.maxrows);
    return 1;
  }
  const std::string rawname = std::string(base) + rawextension;
  std::vector<unsigned char> raw, palette, image;
  const size_t pixels = static_cast<size_t>(columns) * rows;
  if (!readexact(rawname, pixels * mode.planes, raw, mode.key, columns, rows)) {
    return 1;
  }
  // Grey and RGB modes have 0 colours and leave palette empty, which binimage then never reads;
  // paleta4 needs 3 * 4 = 12 bytes.
  if (mode.colors > 0) {
    const std::string name = std::string(base) + "_paleta" + rawextension;
    if (!readexact(name, 3 * static_cast<size_t>(mode.colors), palette,
                   mode.key, mode.colors, 1)) {
      return 1;
    }
  }
  const int64_t bad = binimage(mode, columns, rows, raw, palette, image);
  if (bad >= 0) {
    std::printf(msgbinindex, rawname.c_str(), raw[bad],
                static_cast<int>(bad % columns),
                static_cast<int>(bad / columns), mode.colors);
    return 1;
  }
  const std::string name = std::string(base) + ".bin";
  if (!writeimage(name, image)) return 1;
  std::printf(msgbindone, name.c_str(), columns, rows, mode.bits,
              static_cast<long long>(image.size()), name.c_str());
  return 0;
}

}  // namespace

int32_t args2bin(int argc, char** argv) {
  if (argc != 6) {
    printmemusage(argv[0] != nullptr ? argv[0] : "pixmem");
    return stdoutstatus(1);
  }
  const BinMode* mode = findbinmode(argv[2]);
  if (mode == nullptr) {
    std::printf(msgbinmode, argv[2]);
    printmemusage(argv[0]);
    return stdoutstatus(1);
  }
  const int32_t columns = sidecount(argv[3]), rows = sidecount(argv[4]);
  // A side of 0 is refused, columns first, so binconvert never divides by 0 columns.
  for (int a : {3, 4}) {
    if ((a == 3 ? columns : rows) == 0) {
      std::printf(msgmemcount, a == 3 ? "columnas" : "filas", argv[a], 65535);
      return stdoutstatus(1);
    }
  }
  return stdoutstatus(binconvert(*mode, columns, rows, argv[5]));
}
