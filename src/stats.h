// Statistics of a list of values: compensated sums, mean and variance in two
// passes, quantiles found by selection rather than sorting, and the bins of
// a histogram. Pure functions of their arguments; any thread.
//
// Every function takes the values in any order and leaves them unchanged; a
// NaN among them makes the result NaN (the histogram counts it apart).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kalk {

/// The sum with each addition's rounding error carried along and added at
/// the end (Neumaier): exact for sums such as 1e100 1 -1e100 1, and within a
/// unit in the last place of the exact sum unless the values cancel each
/// other by many orders of magnitude. 0 for no values.
double CompensatedSum(std::span<const double> values);
/// The compensated sum divided by the count; NaN for no values.
double Mean(std::span<const double> values);
/// The variance in two passes (the mean, then the squared deviations from
/// it with the rounding of the mean corrected), divided by n - 1 when
/// `sample`, else by n. NaN for fewer than two values (sample) or none
/// (population), and when a value is infinite.
double Variance(std::span<const double> values, bool sample);
/// The square root of Variance, computed without the variance's overflow.
double StandardDeviation(std::span<const double> values, bool sample);
/// The middle value, or the mean of the two middle ones; NaN for none.
double Median(std::span<const double> values);
/// The quantile at p (0 to 1) by linear interpolation between order
/// statistics x[0] <= ... <= x[n-1]: with h = (n - 1)·p, x[⌊h⌋] + (h -
/// ⌊h⌋)·(x[⌊h⌋+1] - x[⌊h⌋]). NaN for no values.
double Quantile(std::span<const double> values, double p);
/// Quantile(0.75) - Quantile(0.25), from one selection.
double InterquartileRange(std::span<const double> values);
/// Largest minus smallest value; NaN for none.
double Range(std::span<const double> values);
/// The n-th root of the product, computed without its overflow: 0 when a
/// value is 0, NaN when one is negative, NaN for none.
double GeometricMean(std::span<const double> values);
/// n divided by the compensated sum of the reciprocals; NaN for none.
double HarmonicMean(std::span<const double> values);

/// What `summary` shows. Every figure but the count is NaN when a value is
/// NaN or there are none (stdev with fewer than two values).
struct Summary {
  std::size_t count = 0;
  double min = 0, q1 = 0, median = 0, mean = 0, q3 = 0, max = 0, stdev = 0;
};
Summary Summarize(std::span<const double> values);

/// Bins for a histogram: bins of one round width (1, 2 or 5 times a power
/// of ten) from a multiple of it at or below the smallest value to one at or
/// above the largest, about 1 + log2(n) of them and at most `most_bins`;
/// each bin holds lo <= x < hi, the last lo <= x <= hi. One bin [v, v] when
/// all values are equal.
struct Histogram {
  std::vector<double> edges;        ///< bins + 1 ascending edges; empty without finite values
  std::vector<std::size_t> counts;  ///< one per bin
  std::size_t not_finite = 0;       ///< NaN and infinities, left out of the bins
};
Histogram MakeHistogram(std::span<const double> values, std::size_t most_bins = 20);

}  // namespace kalk
