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

// For each new index, the old ones it covers and by how much; the weights
// of each new index add up to one.
struct Span {
  int first;
  std::vector<double> weight;
};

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

// One old row resampled across, into `out` (new columns x channels).
void across(const Picture& p, int row, const std::vector<Span>& cols,
            std::vector<double>& out) {
  const int c = p.channels;
  const uint8_t* src = &p.samples[size_t(row) * p.columns * c];
  for (size_t x = 0; x < cols.size(); ++x) {
    for (int k = 0; k < c; ++k) {
      double sum = 0;
      for (size_t j = 0; j < cols[x].weight.size(); ++j) {
        sum += cols[x].weight[j] * src[(size_t(cols[x].first) + j) * c + k];
      }
      out[x * c + k] = sum;
    }
  }
}

}  // namespace

void tochannels(Picture& p, int want) {
  const int c = p.channels;
  const bool alpha = c == 2 || c == 4, colour = c >= 3;
  const size_t pixels = size_t(p.columns) * p.rows;
  std::vector<uint8_t> out(pixels * want);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* s = &p.samples[i * c];
    int r = s[0], g = colour ? s[1] : s[0], b = colour ? s[2] : s[0];
    if (alpha) {
      r = overblack(r, s[c - 1]);
      g = overblack(g, s[c - 1]);
      b = overblack(b, s[c - 1]);
    }
    if (want == 1) {
      out[i] = colour ? luma(r, g, b) : static_cast<uint8_t>(r);
    } else {
      out[3 * i] = static_cast<uint8_t>(r);
      out[3 * i + 1] = static_cast<uint8_t>(g);
      out[3 * i + 2] = static_cast<uint8_t>(b);
    }
  }
  p.samples.swap(out);
  p.channels = want;
}

void resizearea(Picture& p, int columns, int rows) {
  if (columns == p.columns && rows == p.rows) return;
  const int c = p.channels;
  const std::vector<Span> cols = spans(p.columns, columns);
  const std::vector<Span> lines = spans(p.rows, rows);
  std::vector<uint8_t> out(size_t(columns) * rows * c);
  std::vector<double> row(size_t(columns) * c), sum(row.size());
  for (int y = 0; y < rows; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    const Span& s = lines[size_t(y)];
    for (size_t j = 0; j < s.weight.size(); ++j) {
      across(p, s.first + static_cast<int>(j), cols, row);
      for (size_t i = 0; i < row.size(); ++i) sum[i] += s.weight[j] * row[i];
    }
    for (size_t i = 0; i < sum.size(); ++i) {
      out[size_t(y) * columns * c + i] = level(sum[i]);
    }
  }
  p.samples.swap(out);
  p.columns = columns;
  p.rows = rows;
}

void dither(Picture& p) {
  const size_t w = size_t(p.columns), c = size_t(p.channels);
  // The error carried to this row and to the next, one slot of margin on
  // either side.
  std::vector<float> here((w + 2) * c), below((w + 2) * c);
  for (int y = 0; y < p.rows; ++y) {
    std::fill(below.begin(), below.end(), 0.0f);
    uint8_t* line = &p.samples[size_t(y) * w * c];
    for (size_t x = 0; x < w; ++x) {
      for (size_t k = 0; k < c; ++k) {
        const size_t at = (x + 1) * c + k;
        const float old = line[x * c + k] + here[at];
        const float now = old >= 128.0f ? 255.0f : 0.0f;
        const float e = old - now;
        line[x * c + k] = static_cast<uint8_t>(now);
        here[at + c] += e * 7 / 16;
        below[at - c] += e * 3 / 16;
        below[at] += e * 5 / 16;
        below[at + c] += e * 1 / 16;
      }
    }
    here.swap(below);
  }
}
