#include "convert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bits.h"
#include "fastio.h"
#include "writer.h"

namespace {

// Large enough that writes reach the system in big blocks, small enough that
// memory stays flat and low whatever the image size.
constexpr size_t streambuffer = size_t{128} * 1024;

struct Roms {
  WordKind kind;  // the same for every plane
  int count;
  FILE* out[maxplanes];
  std::string name[maxplanes];
  const RomVariant* variant[maxplanes];
};

inline uint8_t nextsample(FILE* raw) {
  // The end of the file, like a failed read, yields -1, and its low byte
  // makes a missing sample read as 255.
  return static_cast<uint8_t>(px_getc(raw));
}

int32_t wordcount(WordKind kind, int32_t columns, int32_t rows) {
  if (kind == WordKind::row) return rows;
  // The low 32 bits of the product, as a signed value, without overflow.
  uint32_t product =
      static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns);
  return static_cast<int32_t>(product);
}

[[noreturn]] void rawmissing(const char* base) {
  std::printf("Error al abrir el fichero %s.raw\n", base);
  std::fputs("En la llamada a la funci\xf3n no pongas la extension .raw\n",
             stdout);
  std::exit(1);
}

// Attempts every open, so that each missing output is reported by name.
bool openroms(Roms& roms, std::vector<char>& buffers) {
  bool ok = true;
  for (int k = 0; k < roms.count; ++k) {
    roms.out[k] = std::fopen(roms.name[k].c_str(), "w");
    if (roms.out[k] == nullptr) {
      std::printf("Error al crear el fichero %s\n", roms.name[k].c_str());
      ok = false;
    } else {
      std::setvbuf(roms.out[k], &buffers[k * streambuffer], _IOFBF,
                   streambuffer);
    }
  }
  return ok;
}

// Closes every output that is open; reports each one whose data did not all
// reach the file. Returns whether all of them did.
bool closeroms(Roms& roms, bool report) {
  bool ok = true;
  for (int k = 0; k < roms.count; ++k) {
    if (roms.out[k] == nullptr) continue;
    bool failed = std::ferror(roms.out[k]) != 0;
    failed = std::fclose(roms.out[k]) != 0 || failed;
    if (failed && report) {
      std::printf("Error al escribir el fichero %s\n", roms.name[k].c_str());
    }
    ok = ok && !failed;
  }
  return ok;
}

// The largest run of the next `wanted` pixels that every stream's buffer
// holds at once: that many pixels of input, and per output room for `each`
// bytes a pixel.
int64_t runlength(FILE* raw, const Roms& roms, int64_t wanted, int64_t each,
                  Window& in, Window* out) {
  in = readwindow(raw);
  int64_t n = std::min<int64_t>(wanted, (in.end - in.next) / roms.count);
  for (int k = 0; k < roms.count; ++k) {
    out[k] = writewindow(roms.out[k]);
    n = std::min<int64_t>(n, (out[k].end - out[k].next) / each);
  }
  return n;
}

// Puts the row characters of n pixels of `planes` interleaved samples;
// the plane count is a constant here so that the loop compiles tight.
template <int planes>
void rowchars(const unsigned char* src, Window* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    for (int k = 0; k < planes; ++k) {
      out[k].next[i] = rowbitchar(src[i * planes + k]);
    }
  }
}

// Converts up to `wanted` pixels of a row entry straight between the
// streams' buffers, each sample's character put before the next sample is
// taken; returns how many it converted, 0 when a buffer must be refilled or
// flushed first.
int64_t rowrun(FILE* raw, const Roms& roms, int64_t wanted) {
  Window in, out[maxplanes];
  const int64_t n = runlength(raw, roms, wanted, 1, in, out);
  const unsigned char* src = reinterpret_cast<unsigned char*>(in.next);
  static_assert(maxplanes == 3, "one tight loop per plane count");
  switch (roms.count) {
    case 1:
      rowchars<1>(src, out, n);
      break;
    case 2:
      rowchars<2>(src, out, n);
      break;
    default:
      rowchars<3>(src, out, n);
      break;
  }
  readadvance(raw, in.next + n * roms.count);
  for (int k = 0; k < roms.count; ++k) {
    writeadvance(roms.out[k], out[k].next + n);
  }
  return n;
}

// The same for ordinary pixel entries.
int64_t pxlrun(FILE* raw, const Roms& roms, int64_t wanted) {
  Window in, out[maxplanes];
  const int64_t n = runlength(raw, roms, wanted, pxlentrylen, in, out);
  char* src = in.next;
  for (int64_t i = 0; i < n; ++i) {
    for (int k = 0; k < roms.count; ++k) {
      out[k].next = pxlentryat(out[k].next, static_cast<uint8_t>(*src++));
    }
  }
  readadvance(raw, src);
  for (int k = 0; k < roms.count; ++k) writeadvance(roms.out[k], out[k].next);
  return n;
}

// Both walks stop at a read error: the run fails then, and a raw stream in
// error would otherwise be asked again for every remaining sample.
void walkrows(FILE* raw, const Roms& roms, int32_t columns, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    for (int k = 0; k < roms.count; ++k) rowopen(roms.out[k]);
    for (int64_t c = 0; c < columns;) {
      int64_t n = rowrun(raw, roms, columns - c);
      if (n == 0) {
        // One pixel through the streams' own calls, which refill or flush.
        for (int k = 0; k < roms.count; ++k) {
          rowbit(roms.out[k], nextsample(raw));
        }
        if (std::ferror(raw)) return;
        n = 1;
      }
      c += n;
    }
    for (int k = 0; k < roms.count; ++k) rowclose(roms.out[k], r == rows - 1);
  }
}

void walkpixels(FILE* raw, const Roms& roms, int32_t columns, int32_t rows) {
  // Row-major order is one run over all pixels; only the very last entry of
  // the table differs, so it is left out of the runs.
  const int64_t total =
      rows > 0 && columns > 0 ? int64_t{rows} * int64_t{columns} : 0;
  for (int64_t p = 0; p < total - 1;) {
    int64_t n = pxlrun(raw, roms, total - 1 - p);
    if (n == 0) {
      for (int k = 0; k < roms.count; ++k) {
        pxlentry(roms.out[k], nextsample(raw), false);
      }
      if (std::ferror(raw)) return;
      n = 1;
    }
    p += n;
  }
  if (total == 0) return;
  for (int k = 0; k < roms.count; ++k) {
    pxlentry(roms.out[k], nextsample(raw), true);
  }
}

void writeroms(FILE* raw, const Roms& roms, int32_t columns, int32_t rows,
               int32_t width, const char* base) {
  for (int k = 0; k < roms.count; ++k) {
    romprologue(roms.out[k], *roms.variant[k], rows, columns, width, base);
  }
  if (roms.kind == WordKind::row) {
    walkrows(raw, roms, columns, rows);
  } else {
    walkpixels(raw, roms, columns, rows);
  }
  for (int k = 0; k < roms.count; ++k) {
    romepilogue(roms.out[k], *roms.variant[k]);
  }
}

}  // namespace

int32_t raw2roms(const VariantKey* planes, int nplanes, int32_t columns,
                 int32_t rows, const char* base) {
  const WordKind kind = romvariants[planes[0]].wordkind;
  const int32_t width = romgeometry(wordcount(kind, columns, rows));
  Roms roms{};
  roms.kind = kind;
  roms.count = nplanes;
  for (int k = 0; k < nplanes; ++k) {
    roms.variant[k] = &romvariants[planes[k]];
    roms.name[k] = patternfill(roms.variant[k]->filepattern, base);
  }
  const std::string rawname = patternfill("%s.raw", base);
  FILE* raw = std::fopen(rawname.c_str(), "rb");
  if (raw == nullptr) rawmissing(base);
  std::vector<char> buffers((nplanes + 1) * streambuffer);
  std::setvbuf(raw, &buffers[nplanes * streambuffer], _IOFBF, streambuffer);
  if (!openroms(roms, buffers)) {
    closeroms(roms, false);
    std::fclose(raw);
    return 1;
  }
  writeroms(raw, roms, columns, rows, width, base);
  bool written = closeroms(roms, true);
  bool read = std::ferror(raw) == 0;
  int32_t status = std::fclose(raw) == 0 ? 0 : -1;
  if (!read) std::printf("Error al leer el fichero %s.raw\n", base);
  return written && read ? status : 1;
}
