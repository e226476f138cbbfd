// Statistics of a list of values: compensated sums, mean and variance in two
// passes, the higher moments, quantiles of order statistics (select.h), the
// statistics by name that a list of them asks for, and the bins of a
// histogram. Pure functions of their arguments; any thread.
//
// Every function takes the values in any order and leaves them unchanged; a
// NaN among them makes the result NaN (the histogram counts it apart, the
// summary too). Values from the least subnormal to the largest double are
// taken as they are: sums that overflow are summed again scaled, squares
// and reciprocals are taken of values scaled by powers of two.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kalk {

/// The sum with each addition's rounding error carried along and added at
/// the end (Neumaier): exact for sums such as 1e100 1 -1e100 1, and within a
/// unit in the last place of the exact sum unless the values cancel each
/// other by many orders of magnitude. 0 for no values.
double CompensatedSum(std::span<const double> values);
/// The compensated sum divided by the count; NaN for no values.
double Mean(std::span<const double> values);

/// What the sum of squared deviations is divided by.
enum class Divisor {
  kSample,      ///< n - 1, the unbiased estimate from a sample
  kPopulation,  ///< n, the values are the whole population
};
/// The variance in two passes (the mean, then the squared deviations from
/// it with the rounding of the mean corrected). NaN for fewer than two
/// values (sample) or none (population), and when a value is infinite.
double Variance(std::span<const double> values, Divisor divisor);
/// The square root of Variance, computed without the variance's overflow
/// or underflow.
double StandardDeviation(std::span<const double> values, Divisor divisor);
/// The adjusted Fisher-Pearson skewness G1 = g1·√(n(n-1))/(n-2), with g1 =
/// m3/m2^1.5 of the central moments m_k = Σ(x - mean)^k/n. NaN for fewer
/// than three values, equal values, or an infinite one.
double Skewness(std::span<const double> values);
/// The sample excess kurtosis G2 = ((n+1)·g2 + 6)·(n-1)/((n-2)(n-3)), with
/// g2 = m4/m2² - 3. NaN for fewer than four values, equal values, or an
/// infinite one.
double Kurtosis(std::span<const double> values);

/// The middle value, or the mean of the two middle ones; NaN for none.
double Median(std::span<const double> values);
/// The quantile at p (0 to 1) by linear interpolation between order
/// statistics x[0] <= ... <= x[n-1]: with h = (n - 1)·p, x[⌊h⌋] + (h -
/// ⌊h⌋)·(x[⌊h⌋+1] - x[⌊h⌋]), or (1 - f)·a + f·b of the two (f = h - ⌊h⌋)
/// where one is infinite. NaN for no values.
double Quantile(std::span<const double> values, double p);
/// The quantile at percent/100 (0 to 100), with the rank (n - 1)·percent/100
/// taken exactly and its fraction rounded once: 95 of 1 2 3 4 is 3.85. NaN
/// for no values.
double Percentile(std::span<const double> values, double percent);
/// Quantile(0.75) - Quantile(0.25), from one selection.
double InterquartileRange(std::span<const double> values);
/// Largest minus smallest value; NaN for none.
double Range(std::span<const double> values);
/// The least and the largest value; NaN for none.
double Minimum(std::span<const double> values);
double Maximum(std::span<const double> values);
/// The most frequent value, the least of the most frequent ones; NaN for
/// none.
double MostFrequent(std::span<const double> values);
/// The mean of the values left after the ⌊n·fraction⌋ least and as many
/// largest are dropped, as R's mean(x, trim = fraction). NaN for none, and
/// unless 0 <= fraction < 0.5.
double TrimmedMean(std::span<const double> values, double fraction);
/// The median of the distances of the values from their median, times
/// `scale`: kMadScale makes it estimate the standard deviation of normal
/// data, as R's mad does. NaN for none.
inline constexpr double kMadScale = 1.4826;
double MedianAbsoluteDeviation(std::span<const double> values, double scale);
/// The n-th root of the product, computed without its overflow: 0 when a
/// value is 0, NaN when one is negative, NaN for none.
double GeometricMean(std::span<const double> values);
/// n divided by the compensated sum of the reciprocals; NaN for none.
double HarmonicMean(std::span<const double> values);

/// What `summary` shows. NaN values are counted apart and left out of every
/// other figure; with no other values the figures are NaN (stdev with fewer
/// than two).
struct Summary {
  std::size_t count = 0;  ///< all values, NaN or not
  std::size_t nan = 0;    ///< the NaN values among them
  double min = 0, q1 = 0, median = 0, mean = 0, q3 = 0, max = 0, stdev = 0;
};
Summary Summarize(std::span<const double> values);

/// A statistic by its name, as a list of them asks for it: `count`, `sum`,
/// `mean`, `median`, `min`, `max`, `range`, `var`, `stdev`, `pvar`,
/// `pstdev`, `q1`, `q3`, `iqr`, `geomean`, `harmmean`, `mode`, `mad`,
/// `madraw`, `skew`, `kurt`, and `pN` for the N-th percentile (`p95`,
/// `p99.9`; N from 0 to 100 in plain decimals).
struct NamedStatistic {
  std::string_view name;  ///< as asked for; a view into the caller's text
  double (*compute)(std::span<const double> values, double argument) = nullptr;
  double argument = 0;  ///< the percentage of pN
  bool whole = false;   ///< a count, shown as a whole number in any display mode
  double Of(std::span<const double> values) const { return compute(values, argument); }
};
/// The statistic of that name; nothing when no statistic has it.
std::optional<NamedStatistic> FindStatistic(std::string_view name);
/// The statistics of a comma-separated list, in its order. On failure false,
/// with `bad` the first name that is unknown, or empty when a name (or the
/// list) is empty.
bool ParseStatistics(std::string_view list, std::vector<NamedStatistic>* out,
                     std::string_view* bad);

/// Bins for a histogram, each holding lo <= x < hi, the last lo <= x <= hi.
/// Edges are multiples of a round width (m·10^e, each edge the double
/// nearest its decimal value) from at or below the least value to at or
/// above the largest, except that no edge passes the largest double: the
/// outer bins end there. One bin [v, v] when all values are equal.
struct Histogram {
  std::vector<double> edges;        ///< bins + 1 ascending edges; empty without finite values
  std::vector<std::size_t> counts;  ///< one per bin
  std::size_t not_finite = 0;       ///< NaN and infinities, left out of the bins
};
/// The most bins a histogram may be asked for.
inline constexpr std::size_t kMostBins = 200;
/// Bins of the widest width of 1, 2 or 5 times a power of ten that gives at
/// least Sturges' count ⌈1 + log2(n)⌉ of them, and at most 20 bins (fewer
/// than Sturges' count only when no such width gives it within 20).
Histogram MakeHistogram(std::span<const double> values);
/// `bins` bins (1 to kMostBins): of a round width where one gives that
/// count (of one significant digit if any does, else of two), else of equal
/// widths from the least value to the largest. Fewer only where the values
/// are too close for that many distinct edges.
Histogram MakeHistogram(std::span<const double> values, std::size_t bins);

}  // namespace kalk
