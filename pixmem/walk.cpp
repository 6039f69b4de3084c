#include "walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "memrun.h"

namespace {

// The samples the reader has in its block, at least one; 0 at the file's end or
// after a read error. Taken a byte at a time, the reader refills only when it
// holds nothing, so once it says the file has ended nothing real is left
// in its block: its bytes past the end are the 255 it completes with, and
// pixmem never uses them.
size_t buffered(BlockReader& in) {
  const size_t n = readerunits(in, 1);
  return in.failed || in.ended ? 0 : n;
}

// Reads what is left of the file, to say how large it is.
int64_t drain(BlockReader& in, int64_t taken) {
  for (size_t n; (n = buffered(in)) > 0;) {
    in.next += n;
    taken += static_cast<int64_t>(n);
  }
  return taken;
}

// Every pixel's word; a pixel that straddles two reads is gathered first.
// The packing is a constant here, so that the loop compiles tight.
template <uint32_t (*pack)(const unsigned char*), int width>
Walked pixelwalk(BlockReader& in, int stride, int64_t pixels, MemOut& out,
                 int64_t& taken) {
  const size_t each = static_cast<size_t>(stride);
  unsigned char part[3];
  size_t partial = 0;
  for (int64_t done = 0; done < pixels;) {
    size_t n = buffered(in);
    if (n == 0) return in.failed ? Walked::readfailed : Walked::tooshort;
    const unsigned char* p = in.next;
    if (partial > 0) {
      const size_t take = std::min(n, each - partial);
      std::memcpy(part + partial, p, take);
      partial += take;
      p += take;
      n -= take;
      if (partial == each) {
        memvalue(out, pack(part));
        partial = 0;
        ++done;
      }
    }
    const size_t whole = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(n / each), pixels - done));
    for (size_t i = 0; i < whole;) {
      size_t k = memrun<pack, width>(out, p + i * each, each, whole - i);
      if (k == 0) {
        memvalue(out, pack(p + i * each));
        k = 1;
      }
      i += k;
    }
    p += whole * each;
    n -= whole * each;
    done += static_cast<int64_t>(whole);
    if (done < pixels && n > 0) {
      std::memcpy(part, p, n);
      partial = n;
      p += n;
    }
    taken += p - in.next;
    in.next = p;
    if (out.w.failed) return Walked::writefailed;
  }
  return Walked::ok;
}

Walked pixelwalk(BlockReader& in, const MemMode& mode, int64_t pixels,
                 MemOut& out, int64_t& taken) {
  const int s = mode.planes;
  if (mode.pack == packgray8) {
    return pixelwalk<packgray8, 8>(in, s, pixels, out, taken);
  }
  if (mode.pack == packrgb444) {
    return pixelwalk<packrgb444, 12>(in, s, pixels, out, taken);
  }
  if (mode.pack == packrgb565) {
    return pixelwalk<packrgb565, 16>(in, s, pixels, out, taken);
  }
  if (mode.pack == packrgb332) {
    return pixelwalk<packrgb332, 8>(in, s, pixels, out, taken);
  }
  return pixelwalk<packrgb888, 24>(in, s, pixels, out, taken);
}

// The top bits of eight samples, the first one in the top bit.
inline unsigned char topbits(const unsigned char* s) {
  // Sample k in byte k whatever the machine's byte order: compilers make
  // this one load where the order is little-endian.
  uint64_t x = 0;
  for (int k = 0; k < 8; ++k) x |= uint64_t{s[k]} << (8 * k);
  x = (x >> 7) & 0x0101010101010101u;
  // With sample k in byte k, the multiply moves its bit
  // to bit 63 - k, every other product to a bit of its own below 56 or past
  // the top, so that nothing carries into the top byte.
  return static_cast<unsigned char>((x * 0x8040201008040201u) >> 56);
}

// A row's word: column 0 in its most significant bit, a sample of 128 or
// more a 1, the bits above the columns 0. Once the first byte's columns are
// in, each further byte of the word takes eight whole samples.
Walked rowwalk(BlockReader& in, int32_t columns, int32_t rows, MemOut& out,
               int64_t& taken) {
  const int pad = 8 * out.shape.bytes - columns;
  std::vector<unsigned char> word(static_cast<size_t>(out.shape.bytes), 0);
  int64_t column = 0;
  for (int32_t row = 0; row < rows;) {
    const size_t n = buffered(in);
    if (n == 0) return in.failed ? Walked::readfailed : Walked::tooshort;
    const size_t take =
        static_cast<size_t>(std::min<int64_t>(n, columns - column));
    size_t i = 0;
    while (i < take) {
      const int64_t at = pad + column + static_cast<int64_t>(i);
      if ((at & 7) == 0 && take - i >= 8) {
        word[static_cast<size_t>(at >> 3)] = topbits(in.next + i);
        i += 8;
        continue;
      }
      word[static_cast<size_t>(at >> 3)] |=
          static_cast<unsigned char>((in.next[i] >> 7) << (7 - (at & 7)));
      ++i;
    }
    in.next += take;
    taken += static_cast<int64_t>(take);
    column += static_cast<int64_t>(take);
    if (column == columns) {
      memword(out, word.data());
      std::fill(word.begin(), word.end(), 0);
      column = 0;
      ++row;
      if (out.w.failed) return Walked::writefailed;
    }
  }
  return Walked::ok;
}

}  // namespace

WalkResult rawwalk(BlockReader& in, const MemMode& mode, int32_t columns,
                   int32_t rows, MemOut& out) {
  const int64_t pixels = int64_t{columns} * rows;
  int64_t taken = 0;
  WalkResult r;
  r.how = mode.pack == nullptr ? rowwalk(in, columns, rows, out, taken)
                               : pixelwalk(in, mode, pixels, out, taken);
  r.rawbytes = taken;
  if (r.how == Walked::ok && buffered(in) > 0) {
    r.how = Walked::toolong;
    r.rawbytes = drain(in, taken);
  }
  if (in.failed) r.how = Walked::readfailed;
  return r;
}
