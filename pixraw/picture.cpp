#include "picture.h"

#include <algorithm>

namespace {

// Rec. 601 luma with its weights in 256ths (77, 150, 29: 0.299, 0.587 and
// 0.114 rounded), rounded to the nearest level: the grey that netpbm's
// ppmtopgm gives, so that both routes make the same raw file.
uint8_t luma(int r, int g, int b) {
  return static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

// Over black, an unlit screen: the sample scaled by its opacity.
int overblack(int v, int alpha) { return (v * alpha + 127) / 255; }

uint8_t level(double v) {
  return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5)));
}

std::vector<Span> spans(int from, int to) {
  std::vector<Span> out(static_cast<size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    Span& s = out[static_cast<size_t>(i)];
    s.first = static_cast<int>(a);
    for (int j = s.first; j < from && j < b; ++j) {
      const double cover = std::min(b, j + 1.0) - std::max(a, double(j));
      s.weight.push_back(cover / scale);
    }
  }
  return out;
}

}  // namespace

void torow(const uint8_t* in, int channels, int columns, int want,
           uint8_t* out) {
  const int c = channels;
  if (c == want) {
    std::copy(in, in + size_t(columns) * c, out);
    return;
  }
  if (c == 3 && want == 1) {
    // The common case, a colour photo made grey, without the branches.
    for (int i = 0; i < columns; ++i, in += 3)
      out[i] = luma(in[0], in[1], in[2]);
    return;
  }
  const bool alpha = c == 2 || c == 4, color = c >= 3;
  for (int i = 0; i < columns; ++i) {
    const uint8_t* s = in + size_t(i) * c;
    int r = s[0], g = color ? s[1] : s[0], b = color ? s[2] : s[0];
    if (alpha) {
      r = overblack(r, s[c - 1]);
      g = overblack(g, s[c - 1]);
      b = overblack(b, s[c - 1]);
    }
    if (want == 1) {
      out[i] = color ? luma(r, g, b) : static_cast<uint8_t>(r);
    } else {
      out[3 * i] = static_cast<uint8_t>(r);
      out[3 * i + 1] = static_cast<uint8_t>(g);
      out[3 * i + 2] = static_cast<uint8_t>(b);
    }
  }
}

void resizeinit(Resize& r, int fromcolumns, int fromrows, int columns, int rows,
                int channels) {
  r.channels = channels;
  r.columns = spans(fromcolumns, columns);
  r.rows = spans(fromrows, rows);
  r.across.assign(size_t(columns) * channels, 0.0);
  r.sum.assign(r.across.size(), 0.0);
}

void resizefeed(Resize& r, const uint8_t* row) {
  const size_t c = size_t(r.channels);
  for (size_t x = 0; x < r.columns.size(); ++x) {
    const Span& s = r.columns[x];
    for (size_t k = 0; k < c; ++k) {
      double sum = 0;
      for (size_t j = 0; j < s.weight.size(); ++j) {
        sum += s.weight[j] * row[(size_t(s.first) + j) * c + k];
      }
      r.across[x * c + k] = sum;
    }
  }
}

bool resizenext(Resize& r, int j, uint8_t* out) {
  if (r.next >= int(r.rows.size())) return false;
  const Span& s = r.rows[size_t(r.next)];
  if (j < s.first) return false;
  if (r.added != j) {
    const double w = s.weight[size_t(j - s.first)];
    for (size_t i = 0; i < r.sum.size(); ++i) r.sum[i] += w * r.across[i];
    r.added = j;
  }
  if (j != s.first + int(s.weight.size()) - 1) return false;
  for (size_t i = 0; i < r.sum.size(); ++i) out[i] = level(r.sum[i]);
  std::fill(r.sum.begin(), r.sum.end(), 0.0);
  ++r.next;
  r.added = -1;
  return true;
}

void onebitinit(OneBit& b, int columns, int channels) {
  b.width = size_t(columns);
  b.channels = size_t(channels);
  // One slot of margin on either side.
  b.here.assign((b.width + 2) * b.channels, 0);
  b.below.assign(b.here.size(), 0);
}

namespace {

constexpr int fraction = 16;  // bits of an error below one level

// A sixteenth of an error, rounded down (an arithmetic shift, as GCC and
// Clang make >> of a negative number).
int32_t sixteenths(int32_t e, int32_t n) { return (e * n) >> 4; }

void ditherchannel(OneBit& b, uint8_t* line, size_t k) {
  const size_t c = b.channels;
  const int32_t threshold = int32_t(b.threshold) << fraction;
  const int32_t full = int32_t{255} << fraction;
  const uint8_t black = b.invert ? 255 : 0, white = b.invert ? 0 : 255;
  int32_t* here = b.here.data();
  int32_t* below = b.below.data();
  // The error that goes right, carried rather than stored and read back.
  int32_t right = 0;
  for (size_t x = 0, at = c + k; x < b.width; ++x, at += c) {
    uint8_t& v = line[x * c + k];
    const int32_t old = (int32_t(v) << fraction) + here[at] + right;
    const bool on = old >= threshold;
    const int32_t e = old - (on ? full : 0);
    v = on ? white : black;
    right = sixteenths(e, 7);
    below[at - c] += sixteenths(e, 3);
    below[at] += sixteenths(e, 5);
    below[at + c] += sixteenths(e, 1);
  }
}

}  // namespace

void onebitrow(OneBit& b, uint8_t* line) {
  const uint8_t black = b.invert ? 255 : 0, white = b.invert ? 0 : 255;
  if (!b.dither) {
    for (size_t i = 0; i < b.width * b.channels; ++i) {
      line[i] = line[i] >= b.threshold ? white : black;
    }
    return;
  }
  std::fill(b.below.begin(), b.below.end(), 0);
  for (size_t k = 0; k < b.channels; ++k) ditherchannel(b, line, k);
  b.here.swap(b.below);
}
