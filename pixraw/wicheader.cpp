// What a PNG, JPEG or GIF declares, read from the file's own bytes before
// the Windows Imaging Component decodes a pixel: the size, checked against
// the caps and against what the file can hold, and the walk of its
// structure to its last record, so that a file cut short is refused
// whatever the system's codec makes of it.
#include <cstring>
#include <vector>

#include "wic.h"

namespace {

// The file read forwards a block at a time from any offset, past the
// Input's own buffer, which the codec does not take its bytes from.
struct Reader {
  Input* in = nullptr;
  int64_t base = 0;  // the file offset of block[0]
  std::vector<uint8_t> block;
};

bool reach(Reader& r, int64_t at, size_t n) {
  if (at < 0 || at + int64_t(n) > r.in->size) return false;
  if (at >= r.base && at + int64_t(n) <= r.base + int64_t(r.block.size())) {
    return true;
  }
  int64_t want = r.in->size - at;
  if (want > int64_t{1} << 16) want = int64_t{1} << 16;
  r.block.resize(size_t(want));
  r.base = at;
  return inputreadat(*r.in, at, r.block.data(), r.block.size());
}

const uint8_t* bytesat(Reader& r, int64_t at, size_t n) {
  return reach(r, at, n) ? r.block.data() + (at - r.base) : nullptr;
}

// PNG's CRC-32 (ISO 3309), a byte at a time through a table.
struct Crc {
  uint32_t table[256];
  constexpr Crc() : table() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
};
constexpr Crc crc;

// The CRC of n bytes from `at`; false when the file does not hold them.
bool crcof(Reader& r, int64_t at, int64_t n, uint32_t& sum) {
  uint32_t c = 0xffffffff;
  while (n > 0) {
    const size_t piece = size_t(n < 4096 ? n : 4096);
    const uint8_t* b = bytesat(r, at, piece);
    if (b == nullptr) return false;
    for (size_t i = 0; i < piece; ++i) {
      c = crc.table[(c ^ b[i]) & 0xff] ^ (c >> 8);
    }
    at += int64_t(piece);
    n -= int64_t(piece);
  }
  sum = c ^ 0xffffffff;
  return true;
}

// The chunks from IHDR to IEND, each whole within the file and with its
// CRC, which the system's codec may not check.
bool pngchunks(Reader& r) {
  for (int64_t at = 8;;) {
    const uint8_t* c = bytesat(r, at, 8);
    if (c == nullptr) return false;
    const int64_t length = be(c, 4);
    if (length > 0x7fffffff) return false;
    const bool end = std::memcmp(c + 4, "IEND", 4) == 0;
    uint32_t sum = 0;
    if (!crcof(r, at + 4, 4 + length, sum)) return false;
    const uint8_t* stored = bytesat(r, at + 8 + length, 4);
    if (stored == nullptr || be(stored, 4) != sum) return false;
    at += 12 + length;
    if (end) return true;
  }
}

// The sub-blocks that follow, up to the empty one; `at` ends past it.
bool subblocks(Reader& r, int64_t& at) {
  for (;;) {
    const uint8_t* n = bytesat(r, at, 1);
    if (n == nullptr) return false;
    at += 1 + *n;
    if (*n == 0) return true;
  }
}

// The records after the first frame, up to the trailer; more frames make
// the picture animated.
bool gifrest(Reader& r, int64_t at, Declared& d) {
  for (;;) {
    const uint8_t* b = bytesat(r, at, 1);
    if (b == nullptr) return false;
    if (*b == 0x3b) return true;
    if (*b == 0x21) {
      at += 2;
    } else if (*b == 0x2c) {
      d.frames++;
      const uint8_t* f = bytesat(r, at, 10);
      if (f == nullptr) return false;
      at += 10 + (f[9] & 0x80 ? 3 << ((f[9] & 7) + 1) : 0) + 1;
    } else {
      return false;
    }
    if (!subblocks(r, at)) return false;
  }
}

// Past a JPEG's entropy-coded data: the next marker other than a restart,
// or -1 when the file ends first.
int64_t pastscan(Reader& r, int64_t at) {
  for (;;) {
    if (!reach(r, at, 2)) return -1;
    const uint8_t* b = r.block.data() + (at - r.base);
    const size_t n = r.block.size() - size_t(at - r.base);
    const void* ff = std::memchr(b, 0xff, n - 1);
    if (ff == nullptr) {
      at += int64_t(n - 1);
      continue;
    }
    at += static_cast<const uint8_t*>(ff) - b;
    const uint8_t next = *bytesat(r, at + 1, 1);
    if (next != 0 && next != 0xff && (next < 0xd0 || next > 0xd7)) return at;
    at += next == 0xff ? 1 : 2;
  }
}

bool startofframe(uint8_t m) {
  return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
}

}  // namespace

PictureError pngdeclared(Input& in, Declared& d) {
  Reader r{&in, 0, {}};
  const uint8_t* h = bytesat(r, 8, 25);
  if (h == nullptr || be(h, 4) != 13 || std::memcmp(h + 4, "IHDR", 4) != 0) {
    return PictureError::corrupt;
  }
  const uint32_t width = be(h + 8, 4), height = be(h + 12, 4);
  const int type = h[17], depth = h[16];
  if (type > 6 || pngchannels[type] == 0 || depth == 0 || depth > 16) {
    return PictureError::corrupt;
  }
  if (width == 0 || height == 0) return PictureError::empty;
  if (width > uint32_t(maxinputside) || height > uint32_t(maxinputside)) {
    return PictureError::toolarge;
  }
  d.columns = d.width = int(width);
  d.rows = d.height = int(height);
  const int64_t bytes =
      int64_t(width) * height * int64_t(depth) * pngchannels[type] / 8;
  if ((in.size - 33 + 1) * deflateratio < bytes) return PictureError::corrupt;
  return pngchunks(r) ? PictureError::none : PictureError::corrupt;
}

PictureError gifdeclared(Input& in, Declared& d) {
  Reader r{&in, 0, {}};
  const uint8_t* h = bytesat(r, 0, 13);
  if (h == nullptr) return PictureError::corrupt;
  d.columns = int(le(h + 6, 2));
  d.rows = int(le(h + 8, 2));
  if (d.columns == 0 || d.rows == 0) return PictureError::empty;
  int64_t at = 13 + (h[10] & 0x80 ? 3 << ((h[10] & 7) + 1) : 0);
  // The records before the first frame.
  for (const uint8_t* b; (b = bytesat(r, at, 1)) != nullptr && *b == 0x21;) {
    at += 2;
    if (!subblocks(r, at)) return PictureError::corrupt;
  }
  const uint8_t* f = bytesat(r, at, 10);
  if (f == nullptr || f[0] != 0x2c) return PictureError::corrupt;
  d.left = int(le(f + 1, 2));
  d.top = int(le(f + 3, 2));
  d.width = int(le(f + 5, 2));
  d.height = int(le(f + 7, 2));
  if (d.width == 0 || d.height == 0 || d.left + d.width > d.columns ||
      d.top + d.height > d.rows) {
    return PictureError::corrupt;
  }
  const int64_t left = in.size - (at + 10);
  if ((left + 1) * lzwratio < int64_t(d.width) * d.height) {
    return PictureError::corrupt;
  }
  d.frames = 0;
  return gifrest(r, at, d) ? PictureError::none : PictureError::corrupt;
}

PictureError jpegdeclared(Input& in, Declared& d) {
  Reader r{&in, 0, {}};
  bool arithmetic = false;
  int64_t framed = -1;  // where the frame header ends
  for (int64_t at = 2;;) {
    const uint8_t* m = bytesat(r, at, 2);
    if (m == nullptr || m[0] != 0xff) return PictureError::corrupt;
    if (m[1] == 0xff) {
      ++at;  // fill bytes before a marker
      continue;
    }
    if (m[1] == 0xd9) break;
    if (m[1] == 0x01 || (m[1] >= 0xd0 && m[1] <= 0xd8)) {
      at += 2;
      continue;
    }
    const uint8_t* s = bytesat(r, at + 2, 2);
    if (s == nullptr || be(s, 2) < 2) return PictureError::corrupt;
    const int64_t length = be(s, 2);
    if (startofframe(m[1]) && framed < 0) {
      const uint8_t* f = bytesat(r, at + 4, 5);
      if (f == nullptr) return PictureError::corrupt;
      d.rows = d.height = int(be(f + 1, 2));
      d.columns = d.width = int(be(f + 3, 2));
      arithmetic = m[1] >= 0xc9;
      framed = at + 2 + length;
    }
    if (m[1] == 0xda && framed < 0) return PictureError::corrupt;
    // The system's codec gives the picture as stored: pixraw turns it.
    if (m[1] == 0xe1 && d.orientation == 1 && length > 8) {
      const uint8_t* a = bytesat(r, at + 4, size_t(length - 2));
      if (a != nullptr && std::memcmp(a, "Exif\0\0", 6) == 0) {
        d.orientation = exiforientation(a + 6, size_t(length - 8));
      }
    }
    at += 2 + length;
    if (m[1] == 0xda && (at = pastscan(r, at)) < 0) {
      return PictureError::corrupt;
    }
  }
  // libjpeg refuses an empty picture and one past its own largest side
  // as damaged.
  if (framed < 0 || d.columns == 0 || d.rows == 0 || d.columns > 65500 ||
      d.rows > 65500) {
    return PictureError::corrupt;
  }
  const int64_t left = in.size - framed;
  if (!arithmetic && (left + 1) * huffmanratio < int64_t(d.columns) * d.rows) {
    return PictureError::corrupt;
  }
  return PictureError::none;
}

PictureError webpdeclared(Input& in, Declared& d) {
  Reader r{&in, 0, {}};
  // The shortest picture, a lossless one, ends its header at byte 25.
  const uint8_t* h = bytesat(r, 0, in.size < 30 ? 25 : 30);
  if (h == nullptr || int64_t(le(h + 4, 4)) + 8 > in.size) {
    return PictureError::corrupt;
  }
  if (std::memcmp(h + 12, "VP8X", 4) == 0 && in.size >= 30) {
    d.columns = int(le(h + 24, 3)) + 1;
    d.rows = int(le(h + 27, 3)) + 1;
  } else if (std::memcmp(h + 12, "VP8L", 4) == 0) {
    const uint32_t bits = le(h + 21, 4);
    d.columns = int(bits & 0x3fff) + 1;
    d.rows = int(bits >> 14 & 0x3fff) + 1;
  } else if (std::memcmp(h + 12, "VP8 ", 4) == 0 && in.size >= 30) {
    d.columns = int(le(h + 26, 2) & 0x3fff);
    d.rows = int(le(h + 28, 2) & 0x3fff);
  } else {
    return PictureError::corrupt;
  }
  if (d.columns == 0 || d.rows == 0) return PictureError::empty;
  if (d.columns > maxinputside || d.rows > maxinputside) {
    return PictureError::toolarge;
  }
  d.width = d.columns;
  d.height = d.rows;
  return PictureError::none;
}
