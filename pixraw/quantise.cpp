#include "quantise.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "colordiff.h"

namespace {

// The exact colours' table: a power of 2, four times maxcolours, so that
// the slots a colour probes stay few.
constexpr int exactbits = 10;
constexpr size_t exactslots = size_t{1} << exactbits;
constexpr uint32_t emptyslot = ~uint32_t{0};

// Pixels the recent bins take before they are folded: a bin's sum of
// 2^24 samples of 255 stays within 32 bits.
constexpr uint32_t foldevery = uint32_t{1} << 24;

// A 4-bit channel k is shown as k * 17 (the top 4 bits of 8, expanded by
// repeating them), so those 16 levels are the ones worth choosing.
constexpr int shownlevels = 16;
constexpr int shownstep = 17;

// Lloyd's rounds; they stop earlier once no bin changes colour.
constexpr int maxrounds = 40;

uint32_t hashof(uint32_t key, int bits) {
  return (key * 2654435761u) >> (32 - bits);
}

uint32_t packed(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void seeexact(Histogram& h, uint32_t color) {
  if (color == h.last) return;
  h.last = color;
  for (uint32_t s = hashof(color, exactbits);; s = (s + 1) & (exactslots - 1)) {
    if (h.slots[s] == color) return;
    if (h.slots[s] != emptyslot) continue;
    if (h.exact.size() == size_t(maxcolors)) {
      h.many = true;
      return;
    }
    h.slots[s] = color;
    h.exact.push_back(color);
    return;
  }
}

using Color = std::array<int, 3>;

// A bin as one point: its mean colour, weighed by its pixels.
struct Point {
  double v[3];
  double w;
};

// What the squared error of a set of points needs: weight, sums and the
// weighted sum of squares.
struct Sums {
  double w = 0, s[3] = {0, 0, 0}, q = 0;
};

void addto(Sums& a, const Point& p) {
  a.w += p.w;
  for (int k = 0; k < 3; ++k) {
    a.s[k] += p.w * p.v[k];
    a.q += p.w * p.v[k] * p.v[k];
  }
}

// The squared error of the points about their mean.
double sse(const Sums& a) {
  if (a.w <= 0) return 0;
  const double e =
      a.q - (a.s[0] * a.s[0] + a.s[1] * a.s[1] + a.s[2] * a.s[2]) / a.w;
  return std::max(0.0, e);
}

struct Box {
  size_t first, last;  // points [first, last), sorted along `axis`
  size_t cut;          // where splitting it lowers the squared error most
  double gain;         // by how much
};

Sums sumsof(const std::vector<Point>& pts, size_t first, size_t last) {
  Sums a;
  for (size_t i = first; i < last; ++i) addto(a, pts[i]);
  return a;
}

void sortalong(std::vector<Point>& pts, size_t first, size_t last, int axis) {
  const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
  std::sort(pts.begin() + long(first), pts.begin() + long(last),
            [&](const Point& x, const Point& y) {
              if (x.v[axis] != y.v[axis]) return x.v[axis] < y.v[axis];
              if (x.v[o1] != y.v[o1]) return x.v[o1] < y.v[o1];
              return x.v[o2] < y.v[o2];
            });
}

// The cut of points [first, last), in their order, where the two halves'
// squared errors add up to the least; that sum in `least`.
size_t cutof(const std::vector<Point>& pts, size_t first, size_t last,
             const Sums& all, double& least) {
  Sums left;
  size_t cut = first + 1;
  least = -1;
  for (size_t i = first; i + 1 < last; ++i) {
    addto(left, pts[i]);
    Sums right;
    right.w = all.w - left.w;
    right.q = all.q - left.q;
    for (int k = 0; k < 3; ++k) right.s[k] = all.s[k] - left.s[k];
    const double e = sse(left) + sse(right);
    if (least < 0 || e < least) {
      least = e;
      cut = i + 1;
    }
  }
  return cut;
}

// A box and its best cut along any of the three axes, its points left
// sorted along that axis. Points are distinct bins, whose means differ, so
// each order is a total one.
Box makebox(std::vector<Point>& pts, size_t first, size_t last) {
  Box b{first, last, first, 0};
  if (last - first < 2) return b;
  const Sums all = sumsof(pts, first, last);
  const double whole = sse(all);
  double best = -1;
  int axis = 0;
  for (int k = 0; k < 3; ++k) {
    sortalong(pts, first, last, k);
    double e = 0;
    const size_t cut = cutof(pts, first, last, all, e);
    if (best < 0 || e < best) {
      best = e;
      axis = k;
      b.cut = cut;
    }
  }
  if (axis != 2) sortalong(pts, first, last, axis);
  b.gain = whole - best;
  return b;
}

// Splits the box whose cut lowers the squared error most until there are
// n boxes or no cut lowers it.
std::vector<Box> splitboxes(std::vector<Point>& pts, int n) {
  std::vector<Box> boxes{makebox(pts, 0, pts.size())};
  while (int(boxes.size()) < n) {
    size_t most = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
      if (boxes[i].gain > boxes[most].gain) most = i;
    }
    const Box b = boxes[most];
    if (b.gain <= 0) break;
    boxes[most] = makebox(pts, b.first, b.cut);
    boxes.push_back(makebox(pts, b.cut, b.last));
  }
  return boxes;
}

// The level a 4-bit screen shows that is nearest to v.
int snap(double v) {
  const long k = std::lround(v / shownstep);
  return int(std::clamp(k, 0L, long(shownlevels - 1))) * shownstep;
}

int gridkey(const Color& c) {
  return (c[0] / shownstep * shownlevels + c[1] / shownstep) * shownlevels +
         c[2] / shownstep;
}

double distance(const Point& p, const Color& c) {
  const double r = p.v[0] - c[0], g = p.v[1] - c[1], b = p.v[2] - c[2];
  return r * r + g * g + b * b;
}

// Each point to its nearest centre; true when any point changed centre.
bool assign(const std::vector<Point>& pts, const std::vector<Color>& c,
            std::vector<int>& owner) {
  bool changed = false;
  for (size_t i = 0; i < pts.size(); ++i) {
    int best = owner[i] < 0 ? 0 : owner[i];
    double least = distance(pts[i], c[size_t(best)]);
    for (size_t k = 0; k < c.size(); ++k) {
      const double d0 = pts[i].v[0] - c[k][0];
      if (d0 * d0 >= least) continue;
      const double d = distance(pts[i], c[k]);
      if (d < least || (d == least && int(k) < best)) {
        least = d;
        best = int(k);
      }
    }
    changed = changed || owner[i] != best;
    owner[i] = best;
  }
  return changed;
}

// A centre for the point worst served, on a level no centre takes yet;
// false when every point's level is taken.
bool reseed(const std::vector<Point>& pts, std::vector<double>& err,
            std::vector<bool>& taken, Color& centre) {
  size_t worst = pts.size();
  for (size_t i = 0; i < pts.size(); ++i) {
    const Color c{snap(pts[i].v[0]), snap(pts[i].v[1]), snap(pts[i].v[2])};
    if (taken[size_t(gridkey(c))] || err[i] <= 0) continue;
    if (worst == pts.size() || err[i] > err[worst]) worst = i;
  }
  if (worst == pts.size()) return false;
  const Point& p = pts[worst];
  centre = Color{snap(p.v[0]), snap(p.v[1]), snap(p.v[2])};
  taken[size_t(gridkey(centre))] = true;
  err[worst] = 0;
  return true;
}

// Every centre to the shown level nearest its points' mean, which for a
// squared error is the best level of each channel apart; a centre with no
// points, or on another's level, goes where the error is largest, and
// goes away when there is no such place. True when any centre moved.
bool update(const std::vector<Point>& pts, const std::vector<int>& owner,
            std::vector<Color>& c) {
  std::vector<Sums> sums(c.size());
  for (size_t i = 0; i < pts.size(); ++i) addto(sums[size_t(owner[i])], pts[i]);
  std::vector<bool> taken(size_t(shownlevels * shownlevels * shownlevels));
  std::vector<Color> next(c.size());
  std::vector<bool> lost(c.size(), true);
  for (size_t k = 0; k < c.size(); ++k) {
    if (sums[k].w <= 0) continue;
    const double w = sums[k].w;
    next[k] = Color{snap(sums[k].s[0] / w), snap(sums[k].s[1] / w),
                    snap(sums[k].s[2] / w)};
    if (taken[size_t(gridkey(next[k]))]) continue;
    taken[size_t(gridkey(next[k]))] = true;
    lost[k] = false;
  }
  std::vector<double> err(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    // A point's owner has points, so its level is set, if perhaps shared.
    err[i] = pts[i].w * distance(pts[i], next[size_t(owner[i])]);
  }
  std::vector<Color> kept;
  for (size_t k = 0; k < c.size(); ++k) {
    if (lost[k] && !reseed(pts, err, taken, next[k])) continue;
    kept.push_back(next[k]);
  }
  const bool moved = kept != c;
  c = kept;
  return moved;
}

std::vector<Color> refined(const std::vector<Point>& pts,
                           std::vector<Color> c) {
  std::vector<int> owner(pts.size(), -1);
  for (int round = 0; round < maxrounds; ++round) {
    const bool changed = assign(pts, c, owner);
    if (round > 0 && !changed) break;
    if (!update(pts, owner, c)) break;
    // Centres may have gone: the owners start again from the first.
    for (int& o : owner) o = std::min(o, int(c.size()) - 1);
  }
  return c;
}

// At few colours a centre at its points' mean can drift in hue, the
// mean of two hues being neither: each centre moves to whichever of the
// shown colours around it (one level in each channel, or none) gives its
// points the least CIEDE2000, among those that raise their squared error
// by no more than huesse. Measured on the screen bench's real pictures at
// 4 colours: the mean CIEDE2000 falls by up to 1.8 and PSNR by at most
// 0.18 dB.
constexpr int huecolors = 4;
constexpr double huesse = 1.10;

void huefit(const std::vector<Point>& pts, std::vector<Color>& c) {
  std::vector<int> owner(pts.size(), -1);
  assign(pts, c, owner);
  std::vector<Lab> labs(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) labs[i] = labof(pts[i].v);
  for (size_t k = 0; k < c.size(); ++k) {
    double sse = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (owner[i] == int(k)) sse += pts[i].w * distance(pts[i], c[k]);
    }
    Color best = c[k];
    double least = -1;
    for (int move = 0; move < 27; ++move) {
      const Color t{c[k][0] + shownstep * (move / 9 - 1),
                    c[k][1] + shownstep * (move / 3 % 3 - 1),
                    c[k][2] + shownstep * (move % 3 - 1)};
      // Entries stay distinct: another centre's colour is not taken.
      if (*std::min_element(t.begin(), t.end()) < 0 ||
          *std::max_element(t.begin(), t.end()) > 255 ||
          (move != 13 && std::find(c.begin(), c.end(), t) != c.end())) {
        continue;
      }
      const double v[3] = {double(t[0]), double(t[1]), double(t[2])};
      const Lab to = labof(v);
      double de = 0, e = 0;
      for (size_t i = 0; i < pts.size(); ++i) {
        if (owner[i] != int(k)) continue;
        de += pts[i].w * de2000(labs[i], to);
        e += pts[i].w * distance(pts[i], t);
      }
      if (e > sse * huesse) continue;
      if (least < 0 || de < least) {
        least = de;
        best = t;
      }
    }
    c[k] = best;
  }
}

std::vector<Point> binpoints(const Histogram& h) {
  std::vector<Point> pts;
  for (size_t i = 0; i < h.bins.size(); ++i) {
    const Bin& b = h.bins[i];
    const RecentBin& r = h.recent[i];
    const double w = double(b.count + r.count);
    if (w == 0) continue;
    double mean[3];
    for (int k = 0; k < 3; ++k) mean[k] = double(b.sum[k] + r.sum[k]) / w;
    pts.push_back(Point{{mean[0], mean[1], mean[2]}, w});
  }
  return pts;
}

Palette sorted(std::vector<Color> c, int n, bool exact) {
  std::sort(c.begin(), c.end(), [](const Color& x, const Color& y) {
    const int lx = 77 * x[0] + 150 * x[1] + 29 * x[2];
    const int ly = 77 * y[0] + 150 * y[1] + 29 * y[2];
    return lx != ly ? lx < ly : x < y;
  });
  Palette p;
  p.rgb.assign(size_t(n) * 3, 0);
  for (size_t i = 0; i < c.size() && i < size_t(n); ++i) {
    for (size_t k = 0; k < 3; ++k) p.rgb[3 * i + k] = uint8_t(c[i][k]);
  }
  p.used = int(std::min(c.size(), size_t(n)));
  p.exact = exact;
  return p;
}

}  // namespace

void histograminit(Histogram& h) {
  h = Histogram{};
  h.bins.assign(size_t(histogrambins), Bin{});
  h.recent.assign(size_t(histogrambins), RecentBin{});
  h.slots.assign(exactslots, emptyslot);
  h.shown.assign(4096, 0);
}

namespace {

void histogramfold(Histogram& h) {
  for (size_t i = 0; i < h.bins.size(); ++i) {
    RecentBin& r = h.recent[i];
    h.bins[i].count += r.count;
    for (int k = 0; k < 3; ++k) h.bins[i].sum[k] += r.sum[k];
    r = RecentBin{};
  }
  h.pending = 0;
}

}  // namespace

void histogramadd(Histogram& h, const uint8_t* rgb, size_t pixels) {
  constexpr int drop = 8 - histogrambits;
  // The count and the bins in locals: the bins' sums are of the count's
  // type, and through h the compiler would reload it after every sum.
  uint32_t pending = h.pending;
  RecentBin* recent = h.recent.data();
  for (size_t i = 0; i < pixels; ++i) {
    if (pending == foldevery) {
      h.pending = pending;
      histogramfold(h);
      pending = 0;
    }
    ++pending;
    const uint8_t* p = rgb + 3 * i;
    RecentBin& b =
        recent[size_t(p[0] >> drop) << (2 * histogrambits) |
               size_t(p[1] >> drop) << histogrambits | (p[2] >> drop)];
    ++b.count;
    b.sum[0] += p[0];
    b.sum[1] += p[1];
    b.sum[2] += p[2];
    if (!h.many) seeexact(h, packed(p));
    // The nearest shown level of a sample v is (v + 8) / 17.
    uint8_t& seen =
        h.shown[size_t((p[0] + 8) / 17) << 8 | size_t((p[1] + 8) / 17) << 4 |
                size_t((p[2] + 8) / 17)];
    h.shownused += seen == 0;
    seen = 1;
  }
  h.pending = pending;
}

Palette choosepalette(const Histogram& h, int n) {
  if (!h.many && h.exact.size() <= size_t(n)) {
    std::vector<Color> c;
    for (uint32_t v : h.exact) {
      c.push_back(Color{int(v >> 16), int(v >> 8 & 255), int(v & 255)});
    }
    return sorted(c, n, true);
  }
  // Few enough shown colours for an entry each: the per-pixel best, and no
  // entry left free that a shown colour could use.
  if (h.shownused <= n) {
    std::vector<Color> c;
    for (size_t i = 0; i < h.shown.size(); ++i) {
      if (h.shown[i] != 0) {
        c.push_back(
            Color{int(i >> 8) * 17, int(i >> 4 & 15) * 17, int(i & 15) * 17});
      }
    }
    return sorted(c, n, false);
  }
  std::vector<Point> pts = binpoints(h);
  std::vector<Color> c;
  for (const Box& b : splitboxes(pts, n)) {
    const Sums s = sumsof(pts, b.first, b.last);
    c.push_back(
        Color{snap(s.s[0] / s.w), snap(s.s[1] / s.w), snap(s.s[2] / s.w)});
  }
  std::vector<Color> r = refined(pts, c);
  if (r.size() <= size_t(huecolors)) huefit(pts, r);
  return sorted(r, n, false);
}
