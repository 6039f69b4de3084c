/*
 * Picks a decoder by the input's first bytes and gives the format decoders common tools: size
 * limits, byte-order reads, 16-bit narrowing, EXIF orientation and temporary row storage.
 * decoderopen comes first, as it sets the input and lets the chosen opener fill in the rest;
 * decoderfree ends the use. A spill goes through spillopen, then spillput and spillget in any row
 * order, then spillclose. The last spill failure and the bytes granted to spills are shared by the
 * whole run.
 */
#include "decoder.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

// A null open means the format is recognised but refused, and name becomes the decoder's
// unsupported text.
struct Format {
  const char* signature;
  size_t length;
  PictureError (*open)(Decoder& d);
  const char* name;  // for formats pixraw does not read: what they are
  bool riff;         // a RIFF file, WEBP past its size field
};

// Without Debian's libraries or the Windows Imaging Component those
// formats are named, not read.
#if !defined(PIXRAW_LIBRARIES) && !defined(PIXRAW_WIC)
constexpr char nolibrary[] =
    "PNG, JPEG, GIF o WebP, y esta version solo lee PNM y BMP";
#endif
const Format formats[] = {
#if defined(PIXRAW_LIBRARIES) || defined(PIXRAW_WIC)
    {"\x89PNG\r\n\x1a\n", 8, pngopen, nullptr, false},
    {"\xff\xd8\xff", 3, jpegopen, nullptr, false},
    {"GIF87a", 6, gifopen, nullptr, false},
    {"GIF89a", 6, gifopen, nullptr, false},
    {"RIFF", 4, webpopen, nullptr, true},
#else
    {"\x89PNG\r\n\x1a\n", 8, nullptr, nolibrary, false},
    {"\xff\xd8\xff", 3, nullptr, nolibrary, false},
    {"GIF87a", 6, nullptr, nolibrary, false},
    {"GIF89a", 6, nullptr, nolibrary, false},
    {"RIFF", 4, nullptr, nolibrary, true},
#endif
    {"P1", 2, pnmopen, nullptr, false},
    {"P2", 2, pnmopen, nullptr, false},
    {"P3", 2, pnmopen, nullptr, false},
    {"P4", 2, pnmopen, nullptr, false},
    {"P5", 2, pnmopen, nullptr, false},
    {"P6", 2, pnmopen, nullptr, false},
    {"P7", 2, nullptr, "una imagen PAM (P7)", false},
    {"BM", 2, bmpopen, nullptr, false},
};

bool webp(const unsigned char* b, size_t held) {
  return held >= 12 && std::memcmp(b + 8, "WEBP", 4) == 0;
}

}  // namespace

PictureError decoderopen(Decoder& d, Input& in) {
  d.in = &in;
  const size_t held = inputfill(in, 16);
  // The signature is looked at without moving in.at, so the opener reads the file from its first
  // byte; bmpopen counts on this for its header offsets.
  const unsigned char* b = in.buffer.data() + in.at;
  for (const Format& f : formats) {
    if (held < f.length || std::memcmp(b, f.signature, f.length) != 0) continue;
    if (f.riff && !webp(b, held)) continue;
    if (f.open == nullptr) {
      d.unsupported = f.name;
      return PictureError::unsupported;
    }
    return f.open(d);
  }
  return PictureError::notimage;
}

PictureError withinbudget(Decoder& d, int64_t bytes, int64_t held) {
  // Subtracting held from the budget, instead of adding it to bytes, keeps the test from
  // overflowing on a huge declared size.
  if (bytes >= 0 && held >= 0 && bytes <= decodebudget - held) {
    if (bytes + held > d.held) d.held = bytes + held;
    return PictureError::none;
  }
  d.need = bytes < 0 || held < 0 ? INT64_MAX : bytes + held;
  return PictureError::budget;
}

PictureError withincap(const Decoder& d) {
  return d.columns > maxinputside || d.rows > maxinputside
             ? PictureError::toolarge
             : PictureError::none;
}

uint32_t le(const uint8_t* b, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

uint32_t be(const uint8_t* b, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}

void narrow(const std::vector<uint8_t>& from, uint8_t* to, size_t samples) {
  const uint16_t* v = reinterpret_cast<const uint16_t*>(from.data());
  for (size_t i = 0; i < samples; ++i) {
    // Adding 32767, about half the divisor, rounds to the nearest: 128 gives 0, 129 gives 1 and
    // 65535 gives 255.
    to[i] = static_cast<uint8_t>((uint32_t(v[i]) * 255 + 32767) / 65535);
  }
}

namespace {

uint32_t tiffword(const uint8_t* b, bool big, int n) {
  return big ? be(b, n) : le(b, n);
}

}  // namespace

// Only the first directory's tag 0x0112, a SHORT, is wanted: no EXIF
// library is needed for one number.
int exiforientation(const uint8_t* t, size_t n) {
  if (n < 8) return 1;
  const bool big = t[0] == 'M' && t[1] == 'M';
  if (!big && !(t[0] == 'I' && t[1] == 'I')) return 1;
  if (tiffword(t + 2, big, 2) != 42) return 1;
  const uint32_t ifd = tiffword(t + 4, big, 4);
  // The directory must start past the 8-byte header and leave room for its 2-byte count; n is at
  // least 8 here, so n - 2 cannot wrap.
  if (ifd > n - 2 || ifd < 8) return 1;
  const uint32_t entries = tiffword(t + ifd, big, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = size_t(ifd) + 2 + 12 * size_t(i);
    // The entry count comes from the file, so each entry is checked against n before it is read:
    // with ifd 8 they start at 10, 22, 34.
    if (at + 12 > n) return 1;
    if (tiffword(t + at, big, 2) != 0x0112) continue;
    const uint32_t value = tiffword(t + at + 8, big, 2);
    const bool shortone =
        tiffword(t + at + 2, big, 2) == 3 && tiffword(t + at + 4, big, 4) == 1;
    return shortone && value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

void decoderfree(Decoder& d) {
  // Clearing the pointer afterwards makes a second call do nothing.
  if (d.free != nullptr) d.free(d);
  d.free = nullptr;
}

namespace {

SpillFailure failure;
// Grows with each spill opened and is not lowered by spillclose, so the limit applies to the run's
// total.
int64_t spilled = 0;  // what the run's spills may take together

bool spillfailed() {
  failure.error = errno != 0 ? errno : EIO;
  return false;
}

}  // namespace

const SpillFailure& spillfailure() { return failure; }

bool spillopen(Spill& s, size_t rowbytes, int rows) {
  s.rowbytes = rowbytes;
  const int64_t bytes = int64_t(rowbytes) * rows;
  if (bytes > spillbudget - spilled) {
    failure.need = spilled + bytes;
    return false;
  }
  // Cleared so that an errno left by an earlier call is not reported; spillfailed turns a
  // remaining 0 into EIO.
  errno = 0;
#if defined(_WIN32)
  s.file = std::tmpfile();
#else
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  name += "/pixraw-XXXXXX";
  const int fd = mkstemp(&name[0]);
  if (fd < 0) return spillfailed();
  // The open descriptor keeps the nameless file alive, and its space is given back on closing,
  // even if the process dies.
  unlink(name.c_str());
  s.file = fdopen(fd, "w+b");
  if (s.file == nullptr) {
    // close may change errno, so the reason fdopen failed is kept across it.
    const int e = errno;
    close(fd);
    errno = e;
  }
#endif
  if (s.file == nullptr) return spillfailed();
  spilled += bytes;
  return true;
}

#if defined(_WIN32)
#define fseeko _fseeki64
#define off_t int64_t
#endif

bool spillput(Spill& s, int row, const uint8_t* bytes) {
  errno = 0;
  const bool put =
      fseeko(s.file, off_t(row) * off_t(s.rowbytes), SEEK_SET) == 0 &&
      std::fwrite(bytes, 1, s.rowbytes, s.file) == s.rowbytes;
  return put || spillfailed();
}

bool spillget(Spill& s, int row, uint8_t* bytes) {
  errno = 0;
  // Besides finding the row, the seek is what C requires between writing and reading the same
  // stream.
  if (fseeko(s.file, off_t(row) * off_t(s.rowbytes), SEEK_SET) != 0) {
    return spillfailed();
  }
  const size_t got = std::fread(bytes, 1, s.rowbytes, s.file);
  // A row never written reads as nothing; it is all zeros.
  std::memset(bytes + got, 0, s.rowbytes - got);
  // A short read at the end of the file is no failure; a stream error is.
  return !std::ferror(s.file) || spillfailed();
}

void spillclose(Spill& s) {
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
}
