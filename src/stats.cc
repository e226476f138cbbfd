#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "bigalloc.h"

namespace kalk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A compensated sum in progress. The error of each addition comes from
// Knuth's TwoSum, which gives exactly the term of Neumaier's sum without its
// branch on the larger operand: that branch is a coin toss on random data
// and would cost more than the sum itself.
struct Accumulator {
  double sum = 0;
  double error = 0;
  void Add(double x) {
    const double t = sum + x;
    const double z = t - sum;
    error += (sum - (t - z)) + (x - z);
    sum = t;
  }
  // The error term is NaN once an infinity came in; the plain sum is the
  // answer then.
  double Total() const { return std::isfinite(sum) ? sum + error : sum; }
};

// The compensated sum as value·2^exponent, and the largest magnitude. When
// the running sum overflows although no value is infinite, the values are
// summed again scaled down, so that a mean that fits is still found.
struct FirstPass {
  double value = 0;
  int exponent = 0;
  double largest = 0;
};

FirstPass firstPass(std::span<const double> values) {
  constexpr int kDown = 64;
  Accumulator a;
  double largest = 0;
  for (double x : values) {
    a.Add(x);
    largest = std::max(largest, std::fabs(x));
  }
  const double total = a.Total();
  if (std::isinf(total) && std::isfinite(largest)) {
    Accumulator scaled;
    for (double x : values) scaled.Add(std::ldexp(x, -kDown));
    if (std::isfinite(scaled.Total())) return {scaled.Total(), kDown, largest};
  }
  return {total, 0, largest};
}

// Σ(x - m)² as squares·4^exponent, from the mean m: the sum of the
// deviations d corrects for the rounding of m (Σd² - (Σd)²/n). Deviations
// are scaled by a power of two, which is exact, where their squares would
// overflow or fall below the normal range. NaN when the mean is not finite.
struct Squares {
  double squares = kNaN;
  int exponent = 0;
};

Squares squaredDeviations(std::span<const double> values) {
  const FirstPass first = firstPass(values);
  const double n = static_cast<double>(values.size());
  const double mean = std::ldexp(first.value / n, first.exponent);
  if (!std::isfinite(mean)) return {};
  int e = 0;
  std::frexp(first.largest, &e);
  // Spread is at least an ulp of the largest value, 2^-52 of it: kept
  // between these bounds, the squares stay normal and their sum finite.
  const int k = e > 480 || e < -400 ? e : 0;
  const double scale = std::ldexp(1.0, -k);
  const double m = mean * scale;
  Accumulator squares, deviations;
  for (double x : values) {
    const double d = x * scale - m;
    squares.Add(d * d);
    deviations.Add(d);
  }
  const double sum = deviations.Total();
  return {std::max(0.0, squares.Total() - sum * sum / n), k};
}

// Puts the values of the given ranks (ascending, each within [base, base +
// (last - first))) where a sort of [first, last) would put them, in linear
// time: the middle rank first, then the ranks of each side within that side.
void selectRanks(double* first, double* last, std::size_t base, const std::size_t* ranks,
                 const std::size_t* ranks_end) {
  while (ranks != ranks_end) {
    const std::size_t* mid = ranks + (ranks_end - ranks) / 2;
    double* at = first + (*mid - base);
    if (at == first) {
      std::iter_swap(at, std::min_element(first, last));
    } else if (at == last - 1) {
      std::iter_swap(at, std::max_element(first, last));
    } else {
      std::nth_element(first, at, last);
    }
    selectRanks(first, at, base, ranks, mid);
    base += static_cast<std::size_t>(at + 1 - first);
    first = at + 1;
    ranks = mid + 1;
  }
}

// The values that some ranks hold in the sorted values, found without
// sorting them and without changing them.
class OrderStatistics {
 public:
  /// False when a value is NaN, which has no rank. REQUIRES: every rank
  /// below values.size().
  bool Find(std::span<const double> values, std::vector<std::size_t> ranks) {
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    ranks_ = std::move(ranks);
    at_.assign(ranks_.size(), kNaN);
    if (values.size() >= kWindowsFrom) {
      const Outcome outcome = findInWindows(values);
      if (outcome != Outcome::kMissed) return outcome == Outcome::kFound;
    }
    return findInCopy(values);
  }
  /// REQUIRES: `rank` was asked for and Find returned true.
  double At(std::size_t rank) const {
    return at_[static_cast<std::size_t>(std::lower_bound(ranks_.begin(), ranks_.end(), rank) -
                                        ranks_.begin())];
  }

 private:
  enum class Outcome { kFound, kUndefined, kMissed };
  static constexpr std::size_t kWindowsFrom = std::size_t{1} << 14;

  // Selection in a copy of all values: the simple way, and the way when
  // the windows miss.
  bool findInCopy(std::span<const double> values) {
    Values x(values.begin(), values.end());
    bool nan = false;
    for (double v : x) nan |= v != v;
    if (nan) return false;
    selectRanks(x.data(), x.data() + x.size(), 0, ranks_.data(), ranks_.data() + ranks_.size());
    for (std::size_t i = 0; i < ranks_.size(); ++i) at_[i] = x[ranks_[i]];
    return true;
  }

  // For each group of wanted ranks, one pass keeps only the values between
  // two bounds taken from a sorted sample, with a margin of six standard
  // deviations of the sample's ranks; the selection then runs on what was
  // kept, about 2 % of the values. For 10^7 random values (best of five runs
  // in one process) the median takes 0.048 s so against 0.092 s with a copy
  // of all values, the 95th percentile 0.047 s against 0.092 s; the mean
  // takes 0.012 s. The extremes come from a pass of their own, which also
  // finds NaN. A bound that misses its ranks (about once in 10^9) sends the
  // search to findInCopy.
  Outcome findInWindows(std::span<const double> values) {
    const std::size_t n = values.size();
    const std::size_t m = std::min<std::size_t>(n / 8, std::size_t{1} << 16);
    std::vector<double> sample(m);
    std::uint64_t state = 0x2545F4914F6CDD1D;
    for (double& v : sample) {
      state += 0x9E3779B97F4A7C15u;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      v = values[z % n];
      if (v != v) return Outcome::kUndefined;
    }
    std::sort(sample.begin(), sample.end());

    struct Window {
      double lo, hi;
      std::size_t first, last;  // its ranks: ranks_[first, last)
      std::size_t below = 0;    // values under lo
      std::vector<double> kept;
    };
    std::vector<Window> windows;
    const auto margin = static_cast<std::size_t>(3 * std::sqrt(static_cast<double>(m))) + 8;
    auto samplePlace = [&](std::size_t rank) {
      return static_cast<std::size_t>(static_cast<double>(rank) * static_cast<double>(m - 1) /
                                      static_cast<double>(n - 1));
    };
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      const std::size_t rank = ranks_[i];
      if (rank == 0 || rank == n - 1) continue;
      const std::size_t place = samplePlace(rank);
      if (!windows.empty() && place <= samplePlace(ranks_[windows.back().last - 1]) + 2 * margin) {
        windows.back().last = i + 1;
        continue;
      }
      windows.push_back({0, 0, i, i + 1, 0, {}});
    }
    if (windows.size() > 4) return Outcome::kMissed;

    double least = kInf, most = -kInf;
    bool nan = false;
    for (double x : values) {
      nan |= x != x;
      least = std::min(least, x);
      most = std::max(most, x);
    }
    if (nan) return Outcome::kUndefined;

    for (Window& w : windows) {
      const std::size_t low = samplePlace(ranks_[w.first]);
      const std::size_t high = samplePlace(ranks_[w.last - 1]) + 1;
      const double lo = low > margin ? sample[low - margin] : -kInf;
      const double hi = high + margin < m ? sample[high + margin] : kInf;
      // Each value is written at the end of what is kept and kept when in
      // the bounds: a branch on the bounds would be a coin toss for a median.
      std::vector<double>& kept = w.kept;
      kept.resize(n / m * (high - low + 2 * margin) * 5 / 4 + 1);
      std::size_t size = 0, below = 0;
      for (double x : values) {
        kept[size] = x;
        size += static_cast<std::size_t>(x >= lo) & static_cast<std::size_t>(x <= hi);
        below += static_cast<std::size_t>(x < lo);
        if (size == kept.size()) kept.resize(2 * size);
      }
      kept.resize(size);
      w.below = below;
    }
    for (Window& w : windows) {
      if (ranks_[w.first] < w.below || ranks_[w.last - 1] >= w.below + w.kept.size()) {
        return Outcome::kMissed;
      }
      selectRanks(w.kept.data(), w.kept.data() + w.kept.size(), w.below, ranks_.data() + w.first,
                  ranks_.data() + w.last);
      for (std::size_t i = w.first; i < w.last; ++i) at_[i] = w.kept[ranks_[i] - w.below];
    }
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      if (ranks_[i] == 0) at_[i] = least;
      if (ranks_[i] == n - 1) at_[i] = most;
    }
    return Outcome::kFound;
  }

  std::vector<std::size_t> ranks_;
  std::vector<double> at_;
};

// The order statistics the type-7 quantile at p reads, for n > 0 values.
struct Position {
  std::size_t lo;
  double fraction;
};

Position quantilePosition(std::size_t n, double p) {
  const double h = static_cast<double>(n - 1) * p;
  const double lo = std::floor(h);
  return {std::min(static_cast<std::size_t>(lo), n - 1), h - lo};
}

void addQuantileRanks(std::size_t n, double p, std::vector<std::size_t>* ranks) {
  const Position at = quantilePosition(n, p);
  ranks->push_back(at.lo);
  if (at.fraction > 0 && at.lo + 1 < n) ranks->push_back(at.lo + 1);
}

double quantileOf(const OrderStatistics& x, std::size_t n, double p) {
  const Position at = quantilePosition(n, p);
  const double a = x.At(at.lo);
  if (at.fraction == 0 || at.lo + 1 == n) return a;
  const double b = x.At(at.lo + 1);
  if (a == b) return a;  // also two equal infinities
  const double d = b - a;
  if (std::isinf(d) && std::isfinite(a) && std::isfinite(b)) {
    return a + 2 * (at.fraction * (b / 2 - a / 2));
  }
  return a + at.fraction * d;
}

void addMedianRanks(std::size_t n, std::vector<std::size_t>* ranks) {
  ranks->push_back(n / 2);
  if (n % 2 == 0) ranks->push_back(n / 2 - 1);
}

double medianOf(const OrderStatistics& x, std::size_t n) {
  if (n % 2 == 1) return x.At(n / 2);
  const double a = x.At(n / 2 - 1);
  const double b = x.At(n / 2);
  const double s = a + b;
  if (std::isinf(s) && std::isfinite(a) && std::isfinite(b)) return a / 2 + b / 2;
  return s / 2;
}

}  // namespace

double CompensatedSum(std::span<const double> values) {
  const FirstPass first = firstPass(values);
  return std::ldexp(first.value, first.exponent);
}

double Mean(std::span<const double> values) {
  const FirstPass first = firstPass(values);
  return std::ldexp(first.value / static_cast<double>(values.size()), first.exponent);
}

double Variance(std::span<const double> values, bool sample) {
  const std::size_t divisor = values.size() - (sample ? 1 : 0);
  if (values.empty() || divisor == 0) return kNaN;
  const Squares s = squaredDeviations(values);
  return std::ldexp(s.squares / static_cast<double>(divisor), 2 * s.exponent);
}

double StandardDeviation(std::span<const double> values, bool sample) {
  const std::size_t divisor = values.size() - (sample ? 1 : 0);
  if (values.empty() || divisor == 0) return kNaN;
  const Squares s = squaredDeviations(values);
  return std::ldexp(std::sqrt(s.squares / static_cast<double>(divisor)), s.exponent);
}

double Median(std::span<const double> values) {
  std::vector<std::size_t> ranks;
  if (!values.empty()) addMedianRanks(values.size(), &ranks);
  OrderStatistics x;
  if (values.empty() || !x.Find(values, std::move(ranks))) return kNaN;
  return medianOf(x, values.size());
}

double Quantile(std::span<const double> values, double p) {
  if (values.empty() || !(p >= 0 && p <= 1)) return kNaN;
  std::vector<std::size_t> ranks;
  addQuantileRanks(values.size(), p, &ranks);
  OrderStatistics x;
  if (!x.Find(values, std::move(ranks))) return kNaN;
  return quantileOf(x, values.size(), p);
}

double InterquartileRange(std::span<const double> values) {
  if (values.empty()) return kNaN;
  const std::size_t n = values.size();
  std::vector<std::size_t> ranks;
  addQuantileRanks(n, 0.25, &ranks);
  addQuantileRanks(n, 0.75, &ranks);
  OrderStatistics x;
  if (!x.Find(values, std::move(ranks))) return kNaN;
  return quantileOf(x, n, 0.75) - quantileOf(x, n, 0.25);
}

double Range(std::span<const double> values) {
  if (values.empty()) return kNaN;
  double lo = values[0];
  double hi = values[0];
  bool nan = false;
  for (double x : values) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    nan |= x != x;
  }
  return nan ? kNaN : hi - lo;
}

double GeometricMean(std::span<const double> values) {
  if (values.empty()) return kNaN;
  // The product as mantissa·2^exponent, the mantissa kept from underflow.
  double mantissa = 1;
  std::int64_t exponent = 0;
  bool zero = false, infinite = false, undefined = false;
  for (double x : values) {
    if (x > 0 && x < kInf) {
      int e;
      mantissa *= std::frexp(x, &e);
      exponent += e;
      if (mantissa < 0x1p-900) {
        mantissa = std::frexp(mantissa, &e);
        exponent += e;
      }
    } else if (x == 0) {
      zero = true;
    } else if (x == kInf) {
      infinite = true;
    } else {
      undefined = true;  // negative or NaN
    }
  }
  if (undefined || (zero && infinite)) return kNaN;
  if (zero) return 0;
  if (infinite) return kInf;
  int e;
  mantissa = std::frexp(mantissa, &e);
  exponent += e;
  // The root of mantissa·2^exponent, with exponent = q·n + r and 0 <= r < n:
  // 2^q times the root of mantissa·2^r, which is near 1 and so accurate.
  const auto n = static_cast<std::int64_t>(values.size());
  std::int64_t q = exponent / n;
  if (exponent % n < 0) --q;
  const std::int64_t r = exponent - q * n;
  const double t =
      (std::log(mantissa) + static_cast<double>(r) * std::numbers::ln2) / static_cast<double>(n);
  return std::ldexp(std::exp(t), static_cast<int>(q));
}

double HarmonicMean(std::span<const double> values) {
  if (values.empty()) return kNaN;
  Accumulator reciprocals;
  for (double x : values) reciprocals.Add(1 / x);
  return static_cast<double>(values.size()) / reciprocals.Total();
}

Summary Summarize(std::span<const double> values) {
  Summary s;
  s.count = values.size();
  s.min = s.q1 = s.median = s.mean = s.q3 = s.max = s.stdev = kNaN;
  if (values.empty()) return s;
  const std::size_t n = values.size();
  std::vector<std::size_t> ranks = {0, n - 1};
  addQuantileRanks(n, 0.25, &ranks);
  addMedianRanks(n, &ranks);
  addQuantileRanks(n, 0.75, &ranks);
  OrderStatistics x;
  if (!x.Find(values, std::move(ranks))) return s;
  s.min = x.At(0);
  s.q1 = quantileOf(x, n, 0.25);
  s.median = medianOf(x, n);
  s.q3 = quantileOf(x, n, 0.75);
  s.max = x.At(n - 1);
  s.mean = Mean(values);
  s.stdev = StandardDeviation(values, true);
  return s;
}

// ---------------------------------------------------------------------------
// Histogram

namespace {

double tenTo(int e) {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return e >= 0 && e <= 22 ? kExact[e] : std::pow(10.0, e);
}

// A round bin width, m·10^e with m 1, 2 or 5. Edges are whole multiples of
// it, each computed in one rounding from integers, so that 0.1·3 reads 0.3.
struct Width {
  std::int64_t m = 1;
  int e = 0;

  static Width AtLeast(double raw) {
    // A span of a few subnormals divided into bins can round to zero.
    raw = std::max(raw, std::numeric_limits<double>::denorm_min());
    int e = static_cast<int>(std::floor(std::log10(raw)));
    const double f = raw / tenTo(e);
    if (f <= 1) return {1, e};
    if (f <= 2) return {2, e};
    if (f <= 5) return {5, e};
    return {1, e + 1};
  }
  Width Next() const { return m == 1 ? Width{2, e} : m == 2 ? Width{5, e} : Width{1, e + 1}; }
  double Size() const { return Edge(1); }
  double Edge(std::int64_t j) const {
    const double k = static_cast<double>(j * m);
    if (e >= 0) return k * tenTo(e);
    return e >= -300 ? k / tenTo(-e) : k * tenTo(e);
  }
};

// The edges for [lo, hi] with this width, or empty when the width is too
// fine for doubles there or gives more than `most` bins.
std::vector<double> edgesFor(Width w, double lo, double hi, std::size_t most) {
  const double size = w.Size();
  if (!(size > 0) || !std::isfinite(size)) return {};
  const double first = std::floor(lo / size);
  const double last = std::ceil(hi / size);
  constexpr double kLimit = 0x1p53;
  if (!(std::fabs(first) < kLimit && std::fabs(last) < kLimit)) return {};
  auto j0 = static_cast<std::int64_t>(first);
  auto j1 = static_cast<std::int64_t>(last);
  if (w.Edge(j0) > lo) --j0;
  if (w.Edge(j1) < hi) ++j1;
  if (j1 - j0 < 1 || static_cast<std::size_t>(j1 - j0) > most) return {};
  std::vector<double> edges;
  for (std::int64_t j = j0; j <= j1; ++j) edges.push_back(w.Edge(j));
  for (std::size_t i = 1; i < edges.size(); ++i) {
    if (!(edges[i] > edges[i - 1])) return {};
  }
  if (!(edges.front() <= lo && edges.back() >= hi)) return {};
  return edges;
}

}  // namespace

Histogram MakeHistogram(std::span<const double> values, std::size_t most_bins) {
  Histogram h;
  double lo = kInf, hi = -kInf;
  std::size_t n = 0;
  for (double x : values) {
    if (!std::isfinite(x)) {
      ++h.not_finite;
      continue;
    }
    ++n;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  if (n == 0) return h;
  most_bins = std::max<std::size_t>(most_bins, 1);
  if (lo < hi) {
    // Sturges' count of bins.
    const double target =
        std::min(std::ceil(1 + std::log2(static_cast<double>(n))), static_cast<double>(most_bins));
    const double span = hi - lo;
    const double raw = std::isfinite(span) ? span / target : (hi / 2 - lo / 2) / target * 2;
    Width w = Width::AtLeast(raw);
    // A width rounded up gives fewer bins, but edges on its multiples can
    // add one at each end: take the next round width until they fit.
    for (int tries = 0; tries < 8 && h.edges.empty(); ++tries, w = w.Next()) {
      h.edges = edgesFor(w, lo, hi, most_bins);
    }
  }
  if (h.edges.empty()) h.edges = {lo, hi};
  const std::size_t bins = h.edges.size() - 1;
  h.counts.assign(bins, 0);
  const double base = h.edges.front();
  const double size = bins > 1 ? h.edges[1] - h.edges[0] : 1;
  for (double x : values) {
    if (!std::isfinite(x)) continue;
    // An estimate from the width, checked against the edges themselves.
    const double r = (x - base) / size;
    std::size_t i = r >= 0 && r < static_cast<double>(bins) ? static_cast<std::size_t>(r) : 0;
    if (x < h.edges[i] || (i + 1 < bins && x >= h.edges[i + 1])) {
      const auto above = std::upper_bound(h.edges.begin() + 1, h.edges.end() - 1, x);
      i = static_cast<std::size_t>(above - (h.edges.begin() + 1));
    }
    ++h.counts[i];
  }
  return h;
}

}  // namespace kalk
