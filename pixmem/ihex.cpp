#include "ihex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blockio.h"
#include "writer.h"

namespace {

// A record goes straight into the block: at most 45 characters and the
// line end, within the slack past it, after every spill.
void hexrecord(MemOut& m, int type, uint32_t at, const unsigned char* data,
               int n) {
  char* const start = m.w.block + m.w.fill;
  char* p = start;
  const unsigned char head[4] = {
      static_cast<unsigned char>(n), static_cast<unsigned char>(at >> 8),
      static_cast<unsigned char>(at), static_cast<unsigned char>(type)};
  unsigned sum = 0;
  *p++ = ':';
  for (unsigned char b : head) {
    std::memcpy(p, m.bytetext[b], 2);
    p += 2;
    sum += b;
  }
  for (int i = 0; i < n; ++i) {
    std::memcpy(p, m.bytetext[data[i]], 2);
    p += 2;
    sum += data[i];
  }
  std::memcpy(p, m.bytetext[(0x100 - (sum & 0xFF)) & 0xFF], 2);
  p += 2;
  std::memcpy(p, lineend, lineendlen);
  p += lineendlen;
  m.w.fill += static_cast<size_t>(p - start);
  if (m.w.fill >= blocksize) writerspill(m.w);
}
static_assert(45 + lineendlen <= blockslack, "a record overruns the slack");

// The upper 16 bits of the record's address, in an extended linear
// address record when they change: records of up to 16 bytes start at
// multiples of 16, so none crosses a 64 KiB segment, and one opens each
// segment past the first.
void hexsegment(MemOut& m) {
  const uint32_t upper = static_cast<uint32_t>(m.recordat >> 16);
  if (upper == m.upper) return;
  const unsigned char segment[2] = {static_cast<unsigned char>(upper >> 8),
                                    static_cast<unsigned char>(upper)};
  hexrecord(m, 4, 0, segment, 2);
  m.upper = upper;
}

}  // namespace

void hexflush(MemOut& m) {
  if (m.recordfill == 0) return;
  hexsegment(m);
  hexrecord(m, 0, static_cast<uint32_t>(m.recordat & 0xFFFF), m.record,
            m.recordfill);
  m.recordat += static_cast<uint64_t>(m.recordfill);
  m.recordfill = 0;
}

namespace {

// A data record of 16 bytes, as hexrecord puts it: the digits of its
// bytes sixteen at once where the processor has the instructions, and
// its checksum from their sum.
void hexsixteen(MemOut& m, const unsigned char* data) {
  hexsegment(m);
  char* const start = m.w.block + m.w.fill;
  const uint32_t at = static_cast<uint32_t>(m.recordat & 0xFFFF);
  unsigned sum = 0x10 + (at >> 8) + (at & 0xFF);
  start[0] = ':';
  std::memcpy(start + 1, m.bytetext[0x10], 2);
  std::memcpy(start + 3, m.bytetext[at >> 8], 2);
  std::memcpy(start + 5, m.bytetext[at & 0xFF], 2);
  std::memcpy(start + 7, m.bytetext[0], 2);
  char* p = start + 9;
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  auto ascii = [](__m128i d) {
    const __m128i letter = _mm_cmpgt_epi8(d, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(d, _mm_set1_epi8('0')),
                        _mm_and_si128(letter, _mm_set1_epi8('A' - '0' - 10)));
  };
  const __m128i hi = ascii(_mm_and_si128(_mm_srli_epi16(x, 4), nibble));
  const __m128i lo = ascii(_mm_and_si128(x, nibble));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(hi, lo));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                   _mm_unpackhi_epi8(hi, lo));
  const __m128i sums = _mm_sad_epu8(x, _mm_setzero_si128());
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) +
                               _mm_extract_epi16(sums, 4));
  p += 32;
#else
  for (int i = 0; i < 16; ++i) {
    std::memcpy(p, m.bytetext[data[i]], 2);
    p += 2;
    sum += data[i];
  }
#endif
  std::memcpy(p, m.bytetext[(0x100 - (sum & 0xFF)) & 0xFF], 2);
  p += 2;
  std::memcpy(p, lineend, lineendlen);
  p += lineendlen;
  m.w.fill += static_cast<size_t>(p - start);
  m.recordat += 16;
  if (m.w.fill >= blocksize) writerspill(m.w);
}

}  // namespace

size_t memrecords(MemOut& m, const unsigned char* bytes, size_t n) {
  const size_t total = n * static_cast<size_t>(m.shape.bytes);
  size_t i = 0;
  // The record begun before these bytes is completed first.
  if (m.recordfill > 0) {
    const size_t take = std::min(total, size_t{16} - m.recordfill);
    std::memcpy(m.record + m.recordfill, bytes, take);
    m.recordfill += static_cast<int>(take);
    i = take;
    if (m.recordfill < 16) {
      m.index += static_cast<int64_t>(n);
      return n;
    }
    m.recordfill = 0;
    hexsixteen(m, m.record);
  }
  for (; total - i >= 16; i += 16) hexsixteen(m, bytes + i);
  std::memcpy(m.record, bytes + i, total - i);
  m.recordfill = static_cast<int>(total - i);
  m.index += static_cast<int64_t>(n);
  return n;
}

void hexword(MemOut& m, const unsigned char* bytes) {
  for (int b = 0; b < m.shape.bytes; ++b) {
    m.record[m.recordfill++] = bytes[b];
    if (m.recordfill == 16) hexflush(m);
  }
  ++m.index;
}
