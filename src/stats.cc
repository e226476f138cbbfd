#include "stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "select.h"

namespace kalk {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();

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

// Multiplies by 2^-k in two exact steps, since 2^-k alone does not fit a
// double for the exponents of subnormals.
struct Scale {
  explicit Scale(int k) : low(std::ldexp(1.0, -k / 2)), high(std::ldexp(1.0, -k - (-k / 2))) {}
  double operator()(double x) const { return x * low * high; }
  double low, high;
};

// Runs `loop` over the values, skipping NaNs when asked: one loop of each
// kind, so that the common one has no test in it.
template <bool kSkip, class F>
void each(std::span<const double> values, F&& f) {
  for (double x : values) {
    if constexpr (kSkip) {
      if (x != x) continue;
    }
    f(x);
  }
}

// The compensated sum as value·2^exponent, the largest magnitude and the
// count. When the running sum overflows although no value is infinite, the
// values are summed again scaled down, so that a mean that fits is still
// found.
struct FirstPass {
  double value = 0;
  int exponent = 0;
  double largest = 0;
  std::size_t count = 0;
};

template <bool kSkip>
FirstPass firstPass(std::span<const double> values) {
  constexpr int kDown = 64;
  Accumulator a;
  double largest = 0;
  std::size_t count = 0;
  each<kSkip>(values, [&](double x) {
    a.Add(x);
    largest = std::max(largest, std::fabs(x));
    ++count;
  });
  const double total = a.Total();
  if (std::isinf(total) && std::isfinite(largest)) {
    Accumulator scaled;
    each<kSkip>(values, [&](double x) { scaled.Add(std::ldexp(x, -kDown)); });
    if (std::isfinite(scaled.Total())) return {scaled.Total(), kDown, largest, count};
  }
  return {total, 0, largest, count};
}

// The power of two that the deviations are divided by, from the largest
// magnitude: kept between ±limit, the powers of the deviations that a
// statistic takes stay normal and their sums finite.
int scaleExponent(double largest, int limit) {
  int e = 0;
  std::frexp(largest, &e);
  return e > limit || e < -limit ? e : 0;
}

// The mean of the values divided by 2^k, from the first pass: the scaling
// comes before the division, so that subnormal values lose no digits.
double scaledMean(const FirstPass& first, int k) {
  return std::ldexp(first.value, first.exponent - k) / static_cast<double>(first.count);
}

// Σ(x - m)² as squares·4^exponent, from the mean m: the sum of the
// deviations d corrects for the rounding of m (Σd² - (Σd)²/n). Deviations
// are scaled by a power of two, which is exact, where their squares would
// overflow or fall below the normal range. NaN when the mean is not finite.
struct Squares {
  double squares = kNaN;
  int exponent = 0;
  std::size_t count = 0;
};

template <bool kSkip>
Squares squaredDeviations(std::span<const double> values) {
  const FirstPass first = firstPass<kSkip>(values);
  // Spread is at least an ulp of the largest value, 2^-52 of it: kept
  // between these bounds, the squares stay normal and their sum finite.
  const int k = scaleExponent(first.largest, 400);
  const double m = scaledMean(first, k);
  if (!std::isfinite(m)) return {kNaN, 0, first.count};
  Accumulator squares, deviations;
  auto add = [&](double d) {
    squares.Add(d * d);
    deviations.Add(d);
  };
  if (k == 0) {
    each<kSkip>(values, [&](double x) { add(x - m); });
  } else {
    const Scale scale(k);
    each<kSkip>(values, [&](double x) { add(scale(x) - m); });
  }
  const double sum = deviations.Total();
  const double n = static_cast<double>(first.count);
  return {std::max(0.0, squares.Total() - sum * sum / n), k, first.count};
}

template <bool kSkip>
double deviation(std::span<const double> values, Divisor divisor, bool root) {
  const Squares s = squaredDeviations<kSkip>(values);
  const std::size_t less = divisor == Divisor::kSample ? 1 : 0;
  if (s.count <= less) return kNaN;
  const double v = s.squares / static_cast<double>(s.count - less);
  return root ? std::ldexp(std::sqrt(v), s.exponent) : std::ldexp(v, 2 * s.exponent);
}

template <bool kSkip>
double mean(std::span<const double> values) {
  const FirstPass first = firstPass<kSkip>(values);
  if (first.count == 0) return kNaN;
  return std::ldexp(first.value / static_cast<double>(first.count), first.exponent);
}

// A number as an unevaluated sum hi + lo of two doubles, for the moments,
// whose corrections cancel: about 106 bits where a double has 53.
struct Double2 {
  double hi = 0, lo = 0;
};
Double2 twoSum(double a, double b) {
  const double s = a + b;
  const double z = s - a;
  return {s, (a - (s - z)) + (b - z)};
}
Double2 operator+(Double2 a, Double2 b) {
  const Double2 s = twoSum(a.hi, b.hi);
  return twoSum(s.hi, s.lo + a.lo + b.lo);
}
Double2 operator*(Double2 a, double b) {
  const double p = a.hi * b;
  return twoSum(p, std::fma(a.hi, b, -p) + a.lo * b);
}
Double2 operator*(Double2 a, Double2 b) {
  const double p = a.hi * b.hi;
  return twoSum(p, std::fma(a.hi, b.hi, -p) + a.hi * b.lo + a.lo * b.hi);
}
Double2 operator/(Double2 a, double b) {
  const double q = a.hi / b;
  return twoSum(q, (std::fma(-q, b, a.hi) + a.lo) / b);
}
Double2 total(const Accumulator& a) { return twoSum(a.sum, a.error); }

// The central moments m2, m3, m4 of values scaled by a power of two, which
// their ratios do not see. Each deviation and its powers carry their
// rounding errors, and the moments are corrected for the rounding of the
// mean as the variance is. False when a value is NaN or infinite.
struct Moments {
  double n = 0;
  Double2 m2, m3, m4;
};

bool centralMoments(std::span<const double> values, Moments* out) {
  const FirstPass first = firstPass<false>(values);
  const int k = scaleExponent(first.largest, 200);
  const double m = scaledMean(first, k);
  if (!std::isfinite(m)) return false;
  Accumulator s1, s2, s3, s4;
  auto add = [&](double x) {
    const Double2 d = twoSum(x, -m);
    const double p2 = d.hi * d.hi;
    const double e2 = std::fma(d.hi, d.hi, -p2) + 2 * d.hi * d.lo;
    const double p3 = p2 * d.hi;
    const double e3 = std::fma(p2, d.hi, -p3) + e2 * d.hi + p2 * d.lo;
    const double p4 = p2 * p2;
    const double e4 = std::fma(p2, p2, -p4) + 2 * p2 * e2;
    s1.Add(d.hi);
    s1.Add(d.lo);
    s2.Add(p2);
    s2.Add(e2);
    s3.Add(p3);
    s3.Add(e3);
    s4.Add(p4);
    s4.Add(e4);
  };
  if (k == 0) {
    each<false>(values, add);
  } else {
    const Scale scale(k);
    each<false>(values, [&](double x) { add(scale(x)); });
  }
  const double n = static_cast<double>(values.size());
  // The moments about the rounded mean, moved to the exact mean, which is
  // c away from it.
  const double c = s1.Total() / n;
  const Double2 a2 = total(s2) / n, a3 = total(s3) / n, a4 = total(s4) / n;
  out->n = n;
  out->m2 = a2 + Double2{-c * c, 0};
  out->m3 = a3 + a2 * (-3 * c) + Double2{2 * c * c * c, 0};
  out->m4 = a4 + a3 * (-4 * c) + a2 * (6 * c * c) + Double2{-3 * c * c * c * c, 0};
  return true;
}

double value(Double2 a) { return a.hi + a.lo; }

// The order statistics the type-7 quantile reads, for n > 0 values: the
// rank below and the fraction of the way to the next.
struct Position {
  std::size_t lo;
  double fraction;
};

Position quantilePosition(std::size_t n, double p) {
  const double h = static_cast<double>(n - 1) * p;
  const double lo = std::floor(h);
  return {std::min(static_cast<std::size_t>(lo), n - 1), h - lo};
}

// The rank (n - 1)·percent/100 from the exact product: p + pe is (n -
// 1)·percent, q its hundreds and t + pe the rest, each step exact but the
// fraction's one rounding.
Position percentilePosition(std::size_t n, double percent) {
  const auto m = static_cast<double>(n - 1);
  const double p = m * percent;
  const double pe = std::fma(m, percent, -p);
  double q = std::floor(p / 100);
  double t = p - 100 * q;
  if (t + pe < 0) {
    q -= 1;
    t += 100;
  } else if (t + pe >= 100) {
    q += 1;
    t -= 100;
  }
  const double f0 = t / 100;
  const double fraction = f0 + (std::fma(-f0, 100, t) + pe) / 100;
  return {std::min(static_cast<std::size_t>(q), n - 1), fraction};
}

void addRanks(std::size_t n, Position at, std::vector<std::size_t>* ranks) {
  ranks->push_back(at.lo);
  if (at.fraction > 0 && at.lo + 1 < n) ranks->push_back(at.lo + 1);
}

double interpolate(const OrderStatistics& x, std::size_t n, Position at) {
  const double a = x.At(at.lo);
  if (at.fraction == 0 || at.lo + 1 == n) return a;
  const double b = x.At(at.lo + 1);
  const double f = at.fraction;
  if (a == b) return a;  // also two equal infinities
  if (std::isinf(a) || std::isinf(b)) return (1 - f) * a + f * b;
  const double d = b - a;
  if (std::isinf(d)) return a + 2 * (f * (b / 2 - a / 2));
  return a + f * d;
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

// The quantile at the position of each rank function, from one selection.
template <class... P>
bool quantiles(std::span<const double> values, OrderStatistics* x, P... at) {
  std::vector<std::size_t> ranks;
  (addRanks(values.size(), at, &ranks), ...);
  return x->Find(values, std::move(ranks));
}

double quantileAt(std::span<const double> values, Position at) {
  OrderStatistics x;
  if (!quantiles(values, &x, at)) return kNaN;
  return interpolate(x, values.size(), at);
}

}  // namespace

double CompensatedSum(std::span<const double> values) {
  const FirstPass first = firstPass<false>(values);
  return std::ldexp(first.value, first.exponent);
}

double Mean(std::span<const double> values) { return mean<false>(values); }

double Variance(std::span<const double> values, Divisor divisor) {
  return deviation<false>(values, divisor, false);
}

double StandardDeviation(std::span<const double> values, Divisor divisor) {
  return deviation<false>(values, divisor, true);
}

double Skewness(std::span<const double> values) {
  Moments m;
  if (values.size() < 3 || !centralMoments(values, &m)) return kNaN;
  const double m2 = value(m.m2);
  const double g1 = value(m.m3) / (m2 * std::sqrt(m2));
  return g1 * std::sqrt(m.n * (m.n - 1)) / (m.n - 2);
}

double Kurtosis(std::span<const double> values) {
  Moments m;
  if (values.size() < 4 || !centralMoments(values, &m)) return kNaN;
  // (n+1)·g2 + 6 as ((n+1)·m4 - (3(n+1) - 6)·m2²)/m2², which cancels where
  // the kurtosis is near zero; so in double-double.
  const Double2 square = m.m2 * m.m2;
  const Double2 top = m.m4 * (m.n + 1) + square * (-3 * (m.n + 1) + 6);
  return value(top) / value(square) * (m.n - 1) / ((m.n - 2) * (m.n - 3));
}

double Median(std::span<const double> values) {
  if (values.empty()) return kNaN;
  std::vector<std::size_t> ranks;
  addMedianRanks(values.size(), &ranks);
  OrderStatistics x;
  if (!x.Find(values, std::move(ranks))) return kNaN;
  return medianOf(x, values.size());
}

double Quantile(std::span<const double> values, double p) {
  if (values.empty() || !(p >= 0 && p <= 1)) return kNaN;
  return quantileAt(values, quantilePosition(values.size(), p));
}

double Percentile(std::span<const double> values, double percent) {
  if (values.empty() || !(percent >= 0 && percent <= 100)) return kNaN;
  return quantileAt(values, percentilePosition(values.size(), percent));
}

double InterquartileRange(std::span<const double> values) {
  if (values.empty()) return kNaN;
  const std::size_t n = values.size();
  const Position q1 = quantilePosition(n, 0.25), q3 = quantilePosition(n, 0.75);
  OrderStatistics x;
  if (!quantiles(values, &x, q1, q3)) return kNaN;
  return interpolate(x, n, q3) - interpolate(x, n, q1);
}

namespace {

// The least and largest value, or NaN twice.
struct Extremes {
  double least = kNaN, most = kNaN;
};
Extremes extremes(std::span<const double> values) {
  if (values.empty()) return {};
  double lo = values[0];
  double hi = values[0];
  bool nan = false;
  for (double x : values) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    nan |= x != x;
  }
  if (nan) return {};
  return {lo, hi};
}

}  // namespace

double Range(std::span<const double> values) {
  const Extremes e = extremes(values);
  return e.most - e.least;
}
double Minimum(std::span<const double> values) { return extremes(values).least; }
double Maximum(std::span<const double> values) { return extremes(values).most; }

double MostFrequent(std::span<const double> values) { return MostFrequentValue(values).value; }

double TrimmedMean(std::span<const double> values, double fraction) {
  if (values.empty() || !(fraction >= 0 && fraction < 0.5)) return kNaN;
  const std::size_t n = values.size();
  // The product rounded as R rounds it, so that 0.3 of 10 values drops 3.
  const auto dropped = std::min(
      static_cast<std::size_t>(std::floor(static_cast<double>(n) * fraction)), (n - 1) / 2);
  if (dropped == 0) return Mean(values);
  const std::size_t first = dropped, last = n - 1 - dropped;
  OrderStatistics x;
  if (!x.Find(values, {first, last})) return kNaN;
  const double a = x.At(first), b = x.At(last);
  if (a == b) return a;
  // The kept values: those strictly between a and b, and as many copies of
  // a and b as the ranks from first to last hold.
  auto sum = [&](double scale, std::size_t* up_to_a, std::size_t* below_b) {
    Accumulator s;
    std::size_t le = 0, lt = 0;
    for (double v : values) {
      if (v > a && v < b) s.Add(v * scale);
      le += v <= a;
      lt += v < b;
    }
    *up_to_a = le;
    *below_b = lt;
    return s;
  };
  auto addCopies = [](Accumulator* s, std::size_t count, double v) {
    if (count == 0) return;
    const auto c = static_cast<double>(count);
    const double p = c * v;
    s->Add(p);
    if (std::isfinite(p)) s->Add(std::fma(c, v, -p));
  };
  std::size_t up_to_a = 0, below_b = 0;
  int exponent = 0;
  Accumulator s = sum(1, &up_to_a, &below_b);
  addCopies(&s, up_to_a - first, a);
  addCopies(&s, n - dropped - below_b, b);
  if (std::isinf(s.Total()) && std::isfinite(a) && std::isfinite(b)) {
    constexpr int kDown = 64;
    s = sum(std::ldexp(1.0, -kDown), &up_to_a, &below_b);
    addCopies(&s, up_to_a - first, std::ldexp(a, -kDown));
    addCopies(&s, n - dropped - below_b, std::ldexp(b, -kDown));
    exponent = kDown;
  }
  return std::ldexp(s.Total() / static_cast<double>(last - first + 1), exponent);
}

double MedianAbsoluteDeviation(std::span<const double> values, double scale) {
  const double center = Median(values);
  if (center != center) return kNaN;
  const std::size_t n = values.size();
  std::vector<std::size_t> ranks;
  addMedianRanks(n, &ranks);
  OrderStatistics x;
  if (!x.FindDistances(values, center, std::move(ranks))) return kNaN;
  return scale * medianOf(x, n);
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
  // The reciprocals of values scaled so that the least magnitude, whose
  // reciprocal is the largest term, is near 1: no term overflows, and the
  // ones that fall below the normal range are too small to count.
  double least = kInf;
  for (double x : values) {
    const double a = std::fabs(x);
    if (a > 0 && a < least) least = a;
  }
  const int k = least < kInf ? scaleExponent(least, 500) : 0;
  Accumulator reciprocals;
  if (k == 0) {
    for (double x : values) reciprocals.Add(1 / x);
  } else {
    const Scale scale(k);
    for (double x : values) reciprocals.Add(1 / scale(x));
  }
  return std::ldexp(static_cast<double>(values.size()) / reciprocals.Total(), k);
}

Summary Summarize(std::span<const double> values) {
  Summary s;
  s.count = values.size();
  for (double x : values) s.nan += x != x;
  s.min = s.q1 = s.median = s.mean = s.q3 = s.max = s.stdev = kNaN;
  const std::size_t n = s.count - s.nan;
  if (n == 0) return s;
  const Position q1 = quantilePosition(n, 0.25), q3 = quantilePosition(n, 0.75);
  std::vector<std::size_t> ranks = {0, n - 1};
  addRanks(n, q1, &ranks);
  addMedianRanks(n, &ranks);
  addRanks(n, q3, &ranks);
  OrderStatistics x;
  x.Find(values, std::move(ranks), NaNs::kSkipped);
  s.min = x.At(0);
  s.q1 = interpolate(x, n, q1);
  s.median = medianOf(x, n);
  s.q3 = interpolate(x, n, q3);
  s.max = x.At(n - 1);
  if (s.nan == 0) {
    s.mean = mean<false>(values);
    s.stdev = deviation<false>(values, Divisor::kSample, true);
  } else {
    s.mean = mean<true>(values);
    s.stdev = deviation<true>(values, Divisor::kSample, true);
  }
  return s;
}

// ---------------------------------------------------------------------------
// Statistics by name

namespace {

using Compute = double (*)(std::span<const double>, double);

struct Named {
  std::string_view name;
  Compute compute;
  bool whole = false;
};

constexpr Named kNamed[] = {
    {"count", [](std::span<const double> v, double) { return static_cast<double>(v.size()); },
     true},
    {"sum", [](std::span<const double> v, double) { return CompensatedSum(v); }},
    {"mean", [](std::span<const double> v, double) { return Mean(v); }},
    {"median", [](std::span<const double> v, double) { return Median(v); }},
    {"min", [](std::span<const double> v, double) { return Minimum(v); }},
    {"max", [](std::span<const double> v, double) { return Maximum(v); }},
    {"range", [](std::span<const double> v, double) { return Range(v); }},
    {"var", [](std::span<const double> v, double) { return Variance(v, Divisor::kSample); }},
    {"stdev",
     [](std::span<const double> v, double) { return StandardDeviation(v, Divisor::kSample); }},
    {"pvar", [](std::span<const double> v, double) { return Variance(v, Divisor::kPopulation); }},
    {"pstdev",
     [](std::span<const double> v, double) { return StandardDeviation(v, Divisor::kPopulation); }},
    {"q1", [](std::span<const double> v, double) { return Quantile(v, 0.25); }},
    {"q3", [](std::span<const double> v, double) { return Quantile(v, 0.75); }},
    {"iqr", [](std::span<const double> v, double) { return InterquartileRange(v); }},
    {"geomean", [](std::span<const double> v, double) { return GeometricMean(v); }},
    {"harmmean", [](std::span<const double> v, double) { return HarmonicMean(v); }},
    {"mode", [](std::span<const double> v, double) { return MostFrequent(v); }},
    {"mad",
     [](std::span<const double> v, double) { return MedianAbsoluteDeviation(v, kMadScale); }},
    {"madraw", [](std::span<const double> v, double) { return MedianAbsoluteDeviation(v, 1); }},
    {"skew", [](std::span<const double> v, double) { return Skewness(v); }},
    {"kurt", [](std::span<const double> v, double) { return Kurtosis(v); }},
};

// N of pN: digits, at most one point with digits after it, from 0 to 100.
std::optional<double> percentOf(std::string_view digits) {
  const std::size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? "" : digits.substr(point + 1);
  auto allDigits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || !allDigits(whole) || !allDigits(part)) return {};
  if (point != std::string_view::npos && part.empty()) return {};
  double n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size()) return {};
  if (!(n >= 0 && n <= 100)) return {};
  // Just above 100 rounds to 100, which the text is not.
  const std::string_view units = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  if (units == "100" && part.find_first_not_of('0') != std::string_view::npos) return {};
  return n;
}

}  // namespace

std::optional<NamedStatistic> FindStatistic(std::string_view name) {
  for (const Named& s : kNamed) {
    if (s.name == name) return NamedStatistic{name, s.compute, 0, s.whole};
  }
  if (name.size() > 1 && name[0] == 'p') {
    if (const std::optional<double> percent = percentOf(name.substr(1))) {
      return NamedStatistic{
          name, [](std::span<const double> v, double n) { return Percentile(v, n); }, *percent};
    }
  }
  return {};
}

bool ParseStatistics(std::string_view list, std::vector<NamedStatistic>* out,
                     std::string_view* bad) {
  out->clear();
  *bad = {};
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view name = list.substr(start, comma - start);
    const std::optional<NamedStatistic> s = FindStatistic(name);
    if (!s) {
      *bad = name;
      out->clear();
      return false;
    }
    out->push_back(*s);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// Histogram

namespace {

constexpr std::size_t kAutomaticBins = 20;

double tenTo(int e) {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return e >= 0 && e <= 22 ? kExact[e] : std::pow(10.0, e);
}

// A round bin width, m·10^e. Edges are whole multiples of it, each the
// double nearest its decimal value, so that 0.1·3 reads 0.3 and subnormal
// edges are as round as subnormals can be.
struct Width {
  std::int64_t m = 1;
  int e = 0;

  // The largest of 1, 2 and 5 times a power of ten at or below raw.
  static Width AtMost(double raw) {
    int e = static_cast<int>(std::floor(std::log10(raw)));
    Width w{1, e};
    // log10 may be off by one at a power of ten.
    if (w.Size() > raw) w = {5, e - 1};
    while (w.Next().Size() <= raw) w = w.Next();
    while (w.Size() > raw && w.Size() > std::numeric_limits<double>::denorm_min()) w = w.Previous();
    return w;
  }
  Width Next() const { return m == 1 ? Width{2, e} : m == 2 ? Width{5, e} : Width{1, e + 1}; }
  Width Previous() const { return m == 5 ? Width{2, e} : m == 2 ? Width{1, e} : Width{5, e - 1}; }
  double Size() const { return Edge(1); }
  double Edge(std::int64_t j) const {
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    const std::int64_t k = j * m;
    const auto kd = static_cast<double>(k);
    if (k > -kExact && k < kExact) {
      // One rounding: both operands are exact.
      if (e >= 0 && e <= 22) return kd * tenTo(e);
      if (e < 0 && e >= -22) return kd / tenTo(-e);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%llde%d", static_cast<long long>(k), e);
    return std::strtod(text, nullptr);
  }
};

// The bins of width w over [lo, hi], or none when the width is too fine
// for doubles there or the count is not within [least, most]. An outer edge
// past the largest double is the largest double.
std::vector<double> edgesFor(Width w, double lo, double hi, std::size_t least, std::size_t most) {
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
  const auto bins = static_cast<std::size_t>(std::max<std::int64_t>(j1 - j0, 0));
  if (bins < least || bins > most) return {};
  std::vector<double> edges;
  for (std::int64_t j = j0; j <= j1; ++j) edges.push_back(w.Edge(j));
  edges.front() = std::max(edges.front(), -kLargest);
  edges.back() = std::min(edges.back(), kLargest);
  for (std::size_t i = 1; i < edges.size(); ++i) {
    if (!(edges[i] > edges[i - 1])) return {};
  }
  if (!(edges.front() <= lo && edges.back() >= hi)) return {};
  return edges;
}

// The span over the bins, within the doubles.
double rawWidth(double lo, double hi, std::size_t bins) {
  const double span = hi - lo;
  const auto n = static_cast<double>(bins);
  const double raw = std::isfinite(span) ? span / n : (hi / 2 - lo / 2) / n * 2;
  // A span of a few subnormals divided into bins can round to zero.
  return std::clamp(raw, std::numeric_limits<double>::denorm_min(), kLargest);
}

// The bins of one of the widest round widths with at least `least` and at
// most `most` bins; failing that, the narrowest with at most `most`.
std::vector<double> automaticEdges(double lo, double hi, std::size_t least, std::size_t most) {
  const double raw = rawWidth(lo, hi, least);
  // At most span/least, the width gives at least `least` bins; a wider one
  // may too, where the edges add a bin at the ends.
  Width w = Width::AtMost(raw);
  std::vector<double> edges;
  for (int tries = 0; tries < 64 && edges.empty(); ++tries, w = w.Next()) {
    edges = edgesFor(w, lo, hi, least, most);
  }
  // A width wider than the span is never needed: around zero, edges at -w,
  // 0 and w give two bins for any w, however wide.
  const double span = hi - lo;
  auto withinSpan = [&](Width width) {
    return std::isfinite(span) ? width.Size() <= span : width.Size() / 2 <= hi / 2 - lo / 2;
  };
  for (std::vector<double> wider; !edges.empty(); w = w.Next()) {
    wider = withinSpan(w) ? edgesFor(w, lo, hi, least, most) : std::vector<double>{};
    if (wider.empty()) break;
    edges = std::move(wider);
  }
  if (!edges.empty()) return edges;
  w = Width::AtMost(raw);
  for (int tries = 0; tries < 64 && edges.empty(); ++tries, w = w.Next()) {
    edges = edgesFor(w, lo, hi, 1, most);
  }
  return edges;
}

// Exactly `bins` bins of a round width, preferring widths of one
// significant digit, then the ones of 1, 2 and 5, then the narrowest.
std::vector<double> roundEdges(double lo, double hi, std::size_t bins) {
  const double raw = rawWidth(lo, hi, bins);
  const int top = static_cast<int>(std::floor(std::log10(raw))) + 1;
  for (int digits = 1; digits <= 2; ++digits) {
    std::vector<double> best;
    int best_rank = 0;
    for (int e = top - digits - 1; e <= top - digits + 1; ++e) {
      const std::int64_t from = digits == 1 ? 1 : 10;
      for (std::int64_t m = from; m < from * 10; ++m) {
        if (m % 10 == 0) continue;  // the same width as a shorter one
        const Width w{m, e};
        const double size = w.Size();
        // Only widths near raw can give the count: skip the others cheaply.
        if (!(size >= raw / 2 && size <= raw * 2)) continue;
        std::vector<double> edges = edgesFor(w, lo, hi, bins, bins);
        if (edges.empty()) continue;
        const int rank = m == 1 || m == 2 || m == 5 ? 0 : 1;
        if (best.empty() || rank < best_rank ||
            (rank == best_rank && edges[1] - edges[0] < best[1] - best[0])) {
          best = std::move(edges);
          best_rank = rank;
        }
      }
    }
    if (!best.empty()) return best;
  }
  return {};
}

// `bins` bins of one width from lo to hi, fewer where neighbouring edges
// would be equal.
std::vector<double> evenEdges(double lo, double hi, std::size_t bins) {
  const double span = hi - lo;
  const double half = hi / 2 - lo / 2;
  std::vector<double> edges = {lo};
  for (std::size_t i = 1; i < bins; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(bins);
    const double edge = std::isfinite(span) ? lo + span * t : (lo + half * t) + half * t;
    if (edge > edges.back() && edge < hi) edges.push_back(edge);
  }
  edges.push_back(hi);
  return edges;
}

Histogram histogram(std::span<const double> values, std::size_t requested) {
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
  if (lo < hi) {
    if (requested == 0) {
      // Sturges' count of bins.
      const double sturges = std::ceil(1 + std::log2(static_cast<double>(n)));
      const auto least =
          static_cast<std::size_t>(std::min(sturges, static_cast<double>(kAutomaticBins)));
      h.edges = automaticEdges(lo, hi, least, kAutomaticBins);
    } else {
      h.edges = roundEdges(lo, hi, requested);
      if (h.edges.empty()) h.edges = evenEdges(lo, hi, requested);
    }
  }
  if (h.edges.size() < 2) h.edges = {lo, hi};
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

}  // namespace

Histogram MakeHistogram(std::span<const double> values) { return histogram(values, 0); }

Histogram MakeHistogram(std::span<const double> values, std::size_t bins) {
  return histogram(values, std::clamp<std::size_t>(bins, 1, kMostBins));
}

}  // namespace kalk
