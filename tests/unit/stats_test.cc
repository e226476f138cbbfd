/*
 * Checks the statistics, histogram and text-report functions of kalk against answers reached some
 * other way. Seeded generators rebuild fixed data sets, whose exact figures are read from
 * expected.txt and matched by set and statistic name. Large inputs are compared instead with a
 * plain sort done in the test, and small ones with figures written in tables. Comparisons go
 * through helpers that decide how close is close enough: equal as values, within some units in the
 * last place, or within a relative error. The generators carry state from draw to draw, so the
 * order and number of draws is part of the data.
 */
#include "stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report.h"
#include "select.h"

namespace kalk {
namespace {

// Serves both as an input and as an expected answer. It compares unequal to itself, so a NaN
// answer has to be checked with Same or std::isnan, not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal as values, NaN equal to NaN.
::testing::AssertionResult Same(double got, double want) {
  // The == covers equal infinities and also lets -0 pass for 0, so a test that cares about the
  // sign of zero must ask std::signbit itself.
  if ((std::isnan(got) && std::isnan(want)) || got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", want " << want;
}

// ---------------------------------------------------------------------------
// The data sets of the exactness tests, built exactly as
// tests/data/stats/make_expected.py builds them, which computed the exact
// statistics in expected.txt.

class SplitMix64 {
 public:
  // The seed is the whole starting state: two generators with the same seed give the same
  // sequence, which lets a data set be rebuilt at will.
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  // Steps the state by a constant, then mixes a copy of it; the mixed value is returned but not
  // stored. Arithmetic wraps modulo 2^64, which is why the types are unsigned.
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds, so the conversion is exact. Results run from
  // 0 up to 1 - 2^-53, and 1 itself is not reached.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }

 private:
  std::uint64_t state_;
};

// Values from 1e9 to 1e9 + 1, where neighbouring doubles are 2^-23 apart. The variance is near
// 1/12 while the squares are near 1e18, so a method that subtracts large squares loses the answer.
std::vector<double> offset() {
  SplitMix64 r(1);
  std::vector<double> v;
  for (int i = 0; i < 100000; ++i) v.push_back(1e9 + r.Unit());
  return v;
}

// Signed values whose sizes spread evenly over the binary exponents from `low` to `high`, both
// included. Each value takes two draws, first the bits and then the exponent; swapping them would
// give other data than expected.txt was computed from. `high` must not be below `low`, or the
// remainder has no valid divisor.
std::vector<double> wide(std::uint64_t seed, int n, int low, int high) {
  SplitMix64 r(seed);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t bits = r.Next();
    // The shift leaves 53 bits, and setting bit 52 forces the number into 2^52 up to 2^53. Scaled
    // by 2^(e - 52), the size of the value is then at least 2^e and below 2^(e + 1), before any
    // rounding to a subnormal.
    const std::uint64_t mantissa = (bits >> 11) | (std::uint64_t{1} << 52);
    const int e = low + static_cast<int>(r.Next() % static_cast<std::uint64_t>(high - low + 1));
    const double x = std::ldexp(static_cast<double>(mantissa), e - 52);
    // The sign comes from the lowest bit, one of the eleven that the shift dropped, so it does not
    // depend on the mantissa.
    v.push_back(bits & 1 ? -x : x);
  }
  return v;
}

// The same construction as wide without a sign. With exponents 1000 to 1023 about one value in 24
// is 2^1023 or more, so among 20000 values the plain running sum goes past the largest double.
std::vector<double> positive(std::uint64_t seed, int n, int low, int high) {
  SplitMix64 r(seed);
  std::vector<double> v;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t mantissa = (r.Next() >> 11) | (std::uint64_t{1} << 52);
    const int e = low + static_cast<int>(r.Next() % static_cast<std::uint64_t>(high - low + 1));
    v.push_back(std::ldexp(static_cast<double>(mantissa), e - 52));
  }
  return v;
}

// Whole multiples of 2^-1074, the least double above 0. The shift leaves 52 bits, and the added 1
// keeps 0 out, so the multiples run from 1 to 2^52; the last of these is 2^-1022, the least normal
// double.
std::vector<double> subnormal(std::uint64_t seed, int n) {
  SplitMix64 r(seed);
  std::vector<double> v;
  for (int i = 0; i < n; ++i)
    v.push_back(std::ldexp(static_cast<double>((r.Next() >> 12) + 1), -1074));
  return v;
}

// A long run of one value that has no exact binary form, with ten larger ones at the end. The
// quartiles and the median fall inside the run, so the spread about the median is 0 while the
// variance is not.
std::vector<double> equal() {
  std::vector<double> v(99990, 0.1);
  v.insert(v.end(), 10, 0.7);
  return v;
}

// Whole numbers from 0 to 99, about 123 copies of each, so ranks land inside runs of equal values
// and the mode has close rivals.
std::vector<double> ties() {
  SplitMix64 r(5);
  std::vector<double> v;
  for (int i = 0; i < 12345; ++i) v.push_back(static_cast<double>(r.Next() % 100));
  return v;
}

// The numbers 1 to n in a random order, so the order statistics are known from n alone. n must be
// at least 1: with an empty vector, size() - 1 would wrap round to a huge index.
std::vector<double> shuffled(int n, std::uint64_t seed) {
  SplitMix64 r(seed);
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  for (std::size_t i = v.size() - 1; i > 0; --i) {
    // Draws the partner from places 0 to i, with i itself included, and then leaves place i alone.
    // One draw is used for each step from the last place down to 1.
    std::swap(v[i], v[r.Next() % (i + 1)]);
  }
  return v;
}

// The names are the keys looked up in expected.txt, and the seeds, counts and exponent limits fix
// the data behind those figures, so neither can change alone. The exponent ranges are chosen
// against squaring: values near 2^996 have squares too large for a double, those near 2^480 still
// fit, and those near 2^-960 have squares that vanish to 0.
std::map<std::string, std::vector<double>> dataSets() {
  return {
      {"offset", offset()},
      {"span", wide(2, 20000, -997, 996)},
      {"moderate", wide(3, 20000, -997, 480)},
      {"tiny", wide(4, 20000, -1070, -960)},
      {"equal", equal()},
      {"ties", ties()},
      {"odd", shuffled(100001, 6)},
      {"even", shuffled(100000, 7)},
      {"huge", positive(8, 20000, 1000, 1023)},
      {"subnormal", subnormal(9, 20000)},
  };
}

// expected.txt: data set, statistic, value in C's hexadecimal form.
std::map<std::string, std::map<std::string, double>> expected() {
  std::ifstream in(KALK_TESTDATA_DIR "/stats/expected.txt");
  // EXPECT and not ASSERT, since a fatal assertion needs a void function. After a failure here the
  // table comes back empty, and the size check of the exactness test stops that test.
  EXPECT_TRUE(in) << "cannot read expected.txt";
  std::map<std::string, std::map<std::string, double>> table;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines that start with # carry no figures. Without this they would add an
    // entry under an empty or false set name and upset the comparison of sizes.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string set, stat, value;
    fields >> set >> stat >> value;
    // strtod reads the hexadecimal form as well as inf and nan, which stream extraction into a
    // double cannot be relied on to do. If a set and statistic came twice, the later line would
    // win.
    table[set][stat] = std::strtod(value.c_str(), nullptr);
  }
  return table;
}

// Within `ulps` units in the last place of `want`.
::testing::AssertionResult WithinUlps(double got, double want, int ulps) {
  // Equal infinities must pass here, because the distance computed below has no meaning for them.
  // A NaN on either side fails, so this helper suits only statistics whose expected figure is a
  // number.
  if (got == want) return ::testing::AssertionSuccess();
  // The unit is the gap from |want| to the next larger double: 2^-52 for 1. At a power of two the
  // gap below is only half as wide, so the allowance is a little looser there. For 0 the unit is
  // 2^-1074.
  const double ulp = std::nextafter(std::fabs(want), kInf) - std::fabs(want);
  if (std::isfinite(want) && std::fabs(got - want) <= ulps * ulp) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << std::hexfloat << "got " << got << ", want " << want;
}

::testing::AssertionResult WithinRelative(double got, double want, double tolerance) {
  if (got == want) return ::testing::AssertionSuccess();  // also equal infinities
  // The check for a finite `want` is needed: with an infinite one, both the difference and the
  // allowance would be infinite, and a finite `got` would pass. When `want` is 0 the allowance is
  // 0 too, so only an exact 0 passes, by the line above.
  if (std::isfinite(want) && std::fabs(got - want) <= tolerance * std::fabs(want)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hexfloat << "got " << got << ", want " << want << std::defaultfloat
         << " (relative error " << std::fabs(got - want) / std::fabs(want) << ")";
}

TEST(StatsExactness, AgreesWithRationalArithmetic) {
  const auto want = expected();
  const auto sets = dataSets();
  // Equal sizes here, together with the lookup of each name in the loop, show that the two tables
  // hold the same names. A set added on one side only is caught.
  ASSERT_EQ(want.size(), sets.size());
  for (const auto& [name, values] : sets) {
    SCOPED_TRACE(name);
    ASSERT_EQ(want.count(name), 1u);
    // The figures are read with at(), which throws for a missing name. A statistic left out of
    // expected.txt then fails the test, where operator[] would have supplied a 0.
    const std::map<std::string, double>& w = want.at(name);
    EXPECT_EQ(static_cast<double>(values.size()), w.at("count"));
    // Sum and mean are held to one unit in the last place; the statistics built on powers,
    // products or trimming get a relative error of 1e-14 instead.
    EXPECT_TRUE(WithinUlps(CompensatedSum(values), w.at("sum"), 1));
    EXPECT_TRUE(WithinUlps(Mean(values), w.at("mean"), 1));
    EXPECT_TRUE(WithinRelative(Variance(values, Divisor::kSample), w.at("var"), 1e-14));
    EXPECT_TRUE(WithinRelative(StandardDeviation(values, Divisor::kSample), w.at("stdev"), 1e-14));
    EXPECT_TRUE(WithinRelative(Variance(values, Divisor::kPopulation), w.at("pvar"), 1e-14));
    EXPECT_TRUE(
        WithinRelative(StandardDeviation(values, Divisor::kPopulation), w.at("pstdev"), 1e-14));
    // Order statistics and one interpolation: exact.
    EXPECT_TRUE(Same(Median(values), w.at("median")));
    for (const char* percent : {"0", "1", "25", "33.3", "50", "75", "95", "99.9", "100"}) {
      SCOPED_TRACE(percent);
      // Quantile takes a fraction, so the percent is divided by 100 and rounded before the call.
      // These figures have the prefix "perc", apart from the "percentile" ones below, where the
      // percent is passed whole; the two may differ in the last digits.
      EXPECT_TRUE(
          Same(Quantile(values, std::stod(percent) / 100), w.at(std::string("perc") + percent)));
    }
    // The rank from N itself, its fraction rounded once: exact too.
    for (const char* percent : {"0", "1", "25", "33.3", "50", "75", "95", "99.9", "100"}) {
      SCOPED_TRACE(percent);
      EXPECT_TRUE(
          Same(Percentile(values, std::stod(percent)), w.at(std::string("percentile") + percent)));
    }
    // The expected range is the difference of two figures already rounded to doubles, and the
    // match must be exact, so the result has to be formed in the same way: two rounded quartiles,
    // then one subtraction.
    EXPECT_TRUE(Same(InterquartileRange(values), w.at("perc75") - w.at("perc25")));
    EXPECT_TRUE(Same(MostFrequent(values), w.at("mode")));
    EXPECT_TRUE(WithinRelative(MedianAbsoluteDeviation(values, kMadScale), w.at("mad"), 1e-14));
    EXPECT_TRUE(WithinRelative(MedianAbsoluteDeviation(values, 1), w.at("madraw"), 1e-14));
    for (const char* trim : {"0.1", "0.25", "0.3"}) {
      SCOPED_TRACE(trim);
      EXPECT_TRUE(WithinRelative(TrimmedMean(values, std::stod(trim)),
                                 w.at(std::string("trimmean") + trim), 1e-14));
    }
    EXPECT_TRUE(WithinRelative(Skewness(values), w.at("skew"), 1e-14));
    EXPECT_TRUE(WithinRelative(Kurtosis(values), w.at("kurt"), 1e-14));
    EXPECT_TRUE(WithinRelative(HarmonicMean(values), w.at("harmmean"), 1e-14));
    // Sets with negative values have no geometric mean and expect NaN, which WithinRelative
    // refuses. The second half accepts NaN only if both sides are NaN.
    EXPECT_TRUE(WithinRelative(GeometricMean(values), w.at("geomean"), 1e-14) ||
                (std::isnan(GeometricMean(values)) && std::isnan(w.at("geomean"))));
    EXPECT_TRUE(Same(Range(values), w.at("max") - w.at("min")));
    const Summary s = Summarize(values);
    EXPECT_EQ(s.count, values.size());
    EXPECT_TRUE(Same(s.min, w.at("min")));
    EXPECT_TRUE(Same(s.q1, w.at("perc25")));
    EXPECT_TRUE(Same(s.median, w.at("median")));
    EXPECT_TRUE(Same(s.q3, w.at("perc75")));
    EXPECT_TRUE(Same(s.max, w.at("max")));
    // The mean and the deviation in a summary must be the same doubles that the separate functions
    // give, not merely close ones, so a change to one way of computing them has to reach the
    // other.
    EXPECT_TRUE(Same(s.mean, Mean(values)));
    EXPECT_TRUE(Same(s.stdev, StandardDeviation(values, Divisor::kSample)));
  }
}

// The offset data defeats the one-pass formula (Σx² - (Σx)²/n)/(n-1): the
// test above would catch it, and this shows by how much.
TEST(StatsExactness, OnePassFormulaWouldFailOnTheOffsetData) {
  const std::vector<double> v = offset();
  double s = 0, s2 = 0;
  for (double x : v) {
    s += x;
    s2 += x * x;
  }
  const double n = static_cast<double>(v.size());
  // Both terms are near 1e23, where doubles are 2^24 apart, while the true sum of squared
  // deviations is only about 100000 / 12, or 8333. The difference is therefore 0 or at least 2^24
  // in size, and the variance comes out as 0 or at least 167 in size, where 1/12 is right.
  const double naive = (s2 - s * s / n) / (n - 1);
  const double exact = expected().at("offset").at("var");
  EXPECT_FALSE(WithinRelative(naive, exact, 1e-3));
  EXPECT_TRUE(WithinRelative(Variance(v, Divisor::kSample), exact, 1e-14));
}

// ---------------------------------------------------------------------------
// Small cases: definitions, edge cases, special values.

TEST(Stats, SmallCases) {
  using V = std::vector<double>;
  // The calls are made while the table is built, so `got` already holds the result when the loop
  // starts. Ranks count from 0 over n - 1 steps: q1 of 1..10 has rank 9 · 0.25 = 2.25, hence 3 +
  // 0.25 · 1 = 3.25, and the 90th percentile of the ten primes has rank 8.1, hence 23 + 0.1 · 6 =
  // 23.6. Trimming drops whole values at each end: 6 · 0.2 = 1.2 drops one, which leaves 2, 2, 2,
  // 3 with the mean 2.25.
  struct Case {
    const char* what;
    double got;
    double want;
  } cases[] = {
      {"sum of 1e100 1 -1e100 1", CompensatedSum(V{1e100, 1, -1e100, 1}), 2},
      {"sum of nothing", CompensatedSum(V{}), 0},
      {"sum whose running total overflows", CompensatedSum(V{1e308, 1e308, -1e308}), 1e308},
      {"sum past the largest double", CompensatedSum(V{1e308, 1e308}), kInf},
      {"sum with an infinity", CompensatedSum(V{1, kInf, 2}), kInf},
      {"sum of both infinities", CompensatedSum(V{kInf, -kInf}), kNaN},
      {"sum with NaN", CompensatedSum(V{1, kNaN}), kNaN},
      // The sum rounds to 0.6 (as the plain sum from the top does), then
      // the quotient rounds again.
      {"mean of 0.1 0.2 0.3", Mean(V{0.3, 0.2, 0.1}), 0.19999999999999998},
      {"mean of 1e100 1 -1e100 1", Mean(V{1e100, 1, -1e100, 1}), 0.5},
      {"mean of two near the largest double", Mean(V{1.5e308, 1.5e308}), 1.5e308},
      {"mean of nothing", Mean(V{}), kNaN},
      {"var of 1..10", Variance(V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Divisor::kSample), 55.0 / 6},
      {"pvar of 1..10", Variance(V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Divisor::kPopulation), 8.25},
      {"stdev of 1..10", StandardDeviation(V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Divisor::kSample),
       3.0276503540974917},
      {"var of one value", Variance(V{5}, Divisor::kSample), kNaN},
      {"pvar of one value", Variance(V{5}, Divisor::kPopulation), 0},
      {"pstdev of nothing", StandardDeviation(V{}, Divisor::kPopulation), kNaN},
      {"var of equal values", Variance(V{0.1, 0.1, 0.1}, Divisor::kSample), 0},
      {"var with an infinity", Variance(V{1, kInf}, Divisor::kSample), kNaN},
      {"stdev with NaN", StandardDeviation(V{1, 2, kNaN}, Divisor::kSample), kNaN},
      {"stdev of -1e308 1e308", StandardDeviation(V{-1e308, 1e308}, Divisor::kPopulation), 1e308},
      {"median of 5 1 3", Median(V{5, 1, 3}), 3},
      {"median of 1 2 3 4", Median(V{4, 1, 3, 2}), 2.5},
      {"median of one value", Median(V{7}), 7},
      {"median of nothing", Median(V{}), kNaN},
      {"median with NaN", Median(V{1, kNaN, 3}), kNaN},
      {"median of the two largest doubles", Median(V{1.7e308, 1.7e308}), 1.7e308},
      {"median of -inf inf", Median(V{-kInf, kInf}), kNaN},
      {"median of inf inf 1", Median(V{kInf, 1, kInf}), kInf},
      {"q1 of 1..10", Quantile(V{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0.25), 3.25},
      {"q3 of 1..10", Quantile(V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.75), 7.75},
      {"p0 is the least", Quantile(V{3, 1, 2}, 0), 1},
      {"p1 is the largest", Quantile(V{3, 1, 2}, 1), 3},
      {"quantile of one value", Quantile(V{4}, 0.3), 4},
      {"quantile past 1", Quantile(V{1, 2}, 1.5), kNaN},
      {"quantile between equal infinities", Quantile(V{1, kInf, kInf}, 0.75), kInf},
      {"quantile across the whole range", Quantile(V{-1.5e308, 1.5e308}, 0.5), 0},
      {"iqr of 1..10", InterquartileRange(V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 4.5},
      {"range", Range(V{3, -1, 7}), 8},
      {"range with NaN first", Range(V{kNaN, 1, 2}), kNaN},
      {"range of nothing", Range(V{}), kNaN},
      {"geomean of 2 8", GeometricMean(V{2, 8}), 4},
      {"geomean of 1e300 1e300 1e-300", GeometricMean(V{1e300, 1e300, 1e-300}), 1e100},
      {"geomean with 0", GeometricMean(V{0, 5}), 0},
      {"geomean with a negative value", GeometricMean(V{-1, 5}), kNaN},
      {"geomean with inf", GeometricMean(V{kInf, 5}), kInf},
      {"geomean with 0 and inf", GeometricMean(V{0, kInf}), kNaN},
      {"geomean of nothing", GeometricMean(V{}), kNaN},
      {"harmmean of 1 4 4", HarmonicMean(V{1, 4, 4}), 2},
      {"harmmean with 0", HarmonicMean(V{0, 4}), 0},
      {"harmmean of nothing", HarmonicMean(V{}), kNaN},
      // Edges of the doubles: scale factors and reciprocals that overflow.
      // The exact stdev of the three doubles is 20240225.5000000000021 units
      // of 2^-1074, so the nearest double is one unit above 1e-316.
      {"stdev of subnormals", StandardDeviation(V{1e-316, 2e-316, 3e-316}, Divisor::kSample),
       1.00000003e-316},
      {"pstdev of two subnormals", StandardDeviation(V{0, 0x1p-1072}, Divisor::kPopulation),
       0x1p-1073},
      {"var near the largest double", Variance(V{-0x1p1020, 0x1p1020}, Divisor::kPopulation), kInf},
      {"harmmean of subnormals", HarmonicMean(V{1e-308, 1e-308}), 1e-308},
      {"harmmean of the least subnormal", HarmonicMean(V{0x1p-1074, 0x1p-1074}), 0x1p-1074},
      {"harmmean near the largest double", HarmonicMean(V{1.7e308, 1.7e308}), 1.7e308},
      {"harmmean of both ends", HarmonicMean(V{0x1p-1074, 1.7e308}), 0x1p-1073},
      {"harmmean of mixed signs", HarmonicMean(V{-1e-310, 1e-310, 1e-310}), 3 * 1e-310},
      {"geomean of subnormals", GeometricMean(V{1e-316, 1e-316}), 1e-316},
      {"geomean near the largest double", GeometricMean(V{1.7e308, 1.7e308}), 1.7e308},
      // Quantiles reach an infinite end as (1 - f)·a + f·b.
      {"q1 of 1 -inf 3", Quantile(V{1, -kInf, 3}, 0.25), -kInf},
      {"q3 of 1 2 inf", Quantile(V{1, 2, kInf}, 0.75), kInf},
      {"quantile between both infinities", Quantile(V{-kInf, kInf}, 0.5), kNaN},
      {"q1 of -inf 1 2 3 4 at an order statistic", Quantile(V{-kInf, 1, 2, 3, 4}, 0.25), 1},
      // Percentiles from N itself, not from N/100 rounded first.
      {"95th percentile of 1 2 3 4", Percentile(V{1, 2, 3, 4}, 95), 3.85},
      {"90th percentile of the primes to 29", Percentile(V{2, 3, 5, 7, 11, 13, 17, 19, 23, 29}, 90),
       23.6},
      {"25th percentile is q1", Percentile(V{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 25), 3.25},
      {"percentile 100", Percentile(V{3, 1, 2}, 100), 3},
      {"percentile past 100", Percentile(V{1, 2}, 100.5), kNaN},
      {"percentile of nothing", Percentile(V{}, 50), kNaN},
      {"percentile with NaN", Percentile(V{1, kNaN}, 50), kNaN},
      {"min", Minimum(V{3, -1, 7}), -1},
      {"max with NaN", Maximum(V{3, kNaN}), kNaN},
      {"mode of 1 2 2 3 9", MostFrequent(V{1, 2, 2, 3, 9}), 2},
      {"mode of ties is the least", MostFrequent(V{5, 3, 5, 3, 1}), 3},
      {"mode of distinct values", MostFrequent(V{4, 2, 8}), 2},
      {"mode of -0 and 0", MostFrequent(V{0.0, -0.0, 1}), 0},
      {"mode of nothing", MostFrequent(V{}), kNaN},
      {"mode with NaN", MostFrequent(V{1, 1, kNaN}), kNaN},
      {"trimmean of 1 2 3 4 100 by 0.2", TrimmedMean(V{1, 2, 3, 4, 100}, 0.2), 3},
      {"trimmean by 0 is the mean", TrimmedMean(V{1, 2, 3, 4, 100}, 0), 22},
      {"trimmean of 10 by 0.3 drops 3, as R", TrimmedMean(V{1, 1, 1, 1, 2, 3, 4, 5, 6, 7}, 0.3),
       2.5},
      {"trimmean with ties at the cut", TrimmedMean(V{1, 1, 1, 1, 9}, 0.2), 1},
      {"trimmean keeps copies of a cut value", TrimmedMean(V{1, 2, 2, 2, 3, 50}, 0.2), 2.25},
      {"trimmean near the largest double", TrimmedMean(V{1.7e308, 1.7e308, 1.6e308, 0}, 0.25),
       1.6e308 / 2 + 1.7e308 / 2},
      {"trimmean with an infinity kept", TrimmedMean(V{-kInf, -kInf, 1, 2, 3}, 0.2), -kInf},
      {"trimmean by 0.5", TrimmedMean(V{1, 2, 3}, 0.5), kNaN},
      {"trimmean by a negative fraction", TrimmedMean(V{1, 2, 3}, -0.1), kNaN},
      {"trimmean by NaN", TrimmedMean(V{1, 2, 3}, kNaN), kNaN},
      {"trimmean of nothing", TrimmedMean(V{}, 0.1), kNaN},
      {"mad of 2 4 4 4 5 5 7 9", MedianAbsoluteDeviation(V{2, 4, 4, 4, 5, 5, 7, 9}, kMadScale),
       0.7413},
      {"madraw of 1 2 3 4 100", MedianAbsoluteDeviation(V{1, 2, 3, 4, 100}, 1), 1},
      {"mad of one value", MedianAbsoluteDeviation(V{7}, kMadScale), 0},
      {"mad with an infinite median", MedianAbsoluteDeviation(V{kInf, kInf, 1}, 1), kNaN},
      {"mad of nothing", MedianAbsoluteDeviation(V{}, 1), kNaN},
      {"skew of two values", Skewness(V{1, 2}), kNaN},
      {"skew of equal values", Skewness(V{3, 3, 3}), kNaN},
      {"skew of a symmetric list", Skewness(V{1, 2, 3, 4, 5}), 0},
      {"skew with an infinity", Skewness(V{1, 2, kInf}), kNaN},
      {"kurt of three values", Kurtosis(V{1, 2, 3}), kNaN},
      {"kurt with NaN", Kurtosis(V{1, 2, 3, kNaN}), kNaN},
  };
  // One more row by hand, the scaled deviation of 2 4 4 4 5 5 7 9: the median is 4.5, the
  // distances from it are 0.5 five times, 2.5 twice and 4.5 once, and their median 0.5 times
  // 1.4826 is 0.7413.
  for (const Case& c : cases) {
    // The match is exact, so the figures in the table must be the doubles nearest the true answers
    // or be written as the expression that rounds the same way, such as 55.0 / 6.
    EXPECT_TRUE(Same(c.got, c.want)) << c.what;
  }
}

// The 1e-300 to 1e300 products are done without overflow, and the result is
// as accurate as the data: 1.5 to the power of the count.
TEST(Stats, GeometricMeanOfManyValuesIsAccurate) {
  // A plain product of 1.5s would pass the largest double after about 1750 factors, and here there
  // are 100000.
  std::vector<double> v(100000, 1.5);
  v.push_back(1e300);
  v.push_back(1e-300);
  const double got = GeometricMean(v);
  // The logarithms of 1e300 and 1e-300 cancel, so they are missing from the sum, but the two
  // values still count in the divisor: 100002, not 100000.
  const double want = std::exp(100000 * std::log(1.5) / 100002);
  // The result is just below 1.5, where doubles are 2.2e-16 apart, so the allowance of about 6e-16
  // leaves room for two steps either way.
  EXPECT_NEAR(got, want, 4e-16 * want);
}

// The higher moments as datamash's sskew and skurt give them, and as the
// rationals do (datamash's kurtosis is 2.5e-15 off).
TEST(Stats, SkewnessAndKurtosisAsDatamash) {
  const std::vector<double> v = {1, 2, 2, 3, 9};
  EXPECT_NEAR(Skewness(v), 1.9693601762387913, 1e-12);
  EXPECT_NEAR(Kurtosis(v), 4.0691865397304205, 1e-12);
  // The wider checks above compare with datamash's figures, these with the exact ones. Near 1.97
  // and near 4.07 the allowances amount to a single step between doubles.
  EXPECT_NEAR(Skewness(v), 1.9693601762387913, 4e-16);
  EXPECT_NEAR(Kurtosis(v), 4.069186539730418, 1e-15);
  // Scaled by a power of two, values near either end of the doubles give
  // the same figures.
  for (int e : {-1070, -1000, 1000}) {
    std::vector<double> scaled;
    // Scaling is exact even at -1070, where the results are subnormal: 1 becomes 16 units of
    // 2^-1074 and 9 becomes 144. Squares of the scaled values would vanish at the low end and
    // overflow at 2^1000, so the moments cannot be formed from them directly.
    for (double x : v) scaled.push_back(std::ldexp(x, e));
    EXPECT_NEAR(Skewness(scaled), Skewness(v), 1e-15) << e;
    EXPECT_NEAR(Kurtosis(scaled), Kurtosis(v), 1e-14) << e;
  }
}

// Summary used to give NaN for every figure once a value was NaN; now it
// counts the NaNs apart and computes the rest without them.
TEST(Stats, SummaryCountsNaNApartAndLeavesThemOut) {
  Summary empty = Summarize(std::vector<double>{});
  EXPECT_EQ(empty.count, 0u);
  EXPECT_EQ(empty.nan, 0u);
  // Leaving out the NaN keeps 1 and 3. The quartiles are a quarter of the way in from each end,
  // 1.5 and 2.5, and the squared deviations 1 + 1 over n - 1 = 1 give a deviation of √2. `count`
  // still includes the NaN, so the figures rest on count - nan values.
  Summary nan = Summarize(std::vector<double>{1, kNaN, 3});
  EXPECT_EQ(nan.count, 3u);
  EXPECT_EQ(nan.nan, 1u);
  EXPECT_EQ(nan.min, 1);
  EXPECT_EQ(nan.q1, 1.5);
  EXPECT_EQ(nan.median, 2);
  EXPECT_EQ(nan.mean, 2);
  EXPECT_EQ(nan.q3, 2.5);
  EXPECT_EQ(nan.max, 3);
  EXPECT_EQ(nan.stdev, std::sqrt(2.0));
  // With nothing but NaN there is no value left to describe: the two counts are still right and
  // the median is NaN.
  Summary only_nan = Summarize(std::vector<double>{kNaN, kNaN});
  EXPECT_EQ(only_nan.count, 2u);
  EXPECT_EQ(only_nan.nan, 2u);
  EXPECT_TRUE(std::isnan(only_nan.median));
}

// Large inputs take a faster way to their order statistics than a copy of
// all values; whatever the shape of the data, it must give what sorting
// gives, with a NaN anywhere still giving NaN.
TEST(Stats, OrderStatisticsOfLargeInputsMatchSorting) {
  SplitMix64 r(21);
  // Captures the generator by reference, so all shapes and sizes draw from one continuing
  // sequence. Adding or reordering a shape changes the random data of the ones after it.
  auto shaped = [&](std::size_t n, int shape) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      switch (shape) {
        case 0: v[i] = r.Unit(); break;                                     // uniform
        case 1: v[i] = static_cast<double>(i); break;                       // sorted
        case 2: v[i] = static_cast<double>(n - i); break;                   // reversed
        case 3: v[i] = 7; break;                                            // all equal
        case 4: v[i] = static_cast<double>(r.Next() % 3); break;            // three values
        case 5: v[i] = r.Next() % 2 ? 1e300 * r.Unit() : -r.Unit(); break;  // two far clusters
        // The first test wins at index 0, which gets +inf. 16384 values hold 17 of +inf and 16 of
        // -inf, so p = 0.999, at rank 16366.6, falls between the last finite value and the first
        // +inf and must give +inf.
        case 6: v[i] = i % 1000 == 0 ? kInf : (i % 1001 == 0 ? -kInf : r.Unit()); break;
        default: v[i] = std::pow(r.Unit(), 20); break;  // skewed
      }
    }
    return v;
  };
  // Two neighbouring sizes give an even and an odd count, so the median is once the mean of two
  // values and once a single one. The quarter ranks differ as well: 4095.75 for 16384 values, and
  // exactly 4096 for 16385.
  for (std::size_t n : {std::size_t{1} << 14, (std::size_t{1} << 14) + 1, std::size_t{300001}}) {
    for (int shape = 0; shape < 8; ++shape) {
      SCOPED_TRACE(::testing::Message() << n << " values of shape " << shape);
      const std::vector<double> v = shaped(n, shape);
      std::vector<double> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      // The reference quantile, read from the sorted copy at rank (n - 1) · p. It refers to
      // `sorted` itself, not a copy, so it holds only until a value is erased from that vector
      // further down.
      auto type7 = [&](double p) {
        const double h = static_cast<double>(n - 1) * p;
        const auto lo = static_cast<std::size_t>(std::floor(h));
        const double a = sorted[lo];
        // The order of the two tests matters. For p = 1 the rank is the last index, and returning
        // on a whole rank keeps sorted[lo + 1] from reading past the end. The second test returns
        // equal neighbours as they are, since inf - inf would make the formula below NaN.
        if (h == std::floor(h) || a == sorted[lo + 1]) return a;
        return a + (h - std::floor(h)) * (sorted[lo + 1] - a);
      };
      for (double p : {0.0, 0.001, 0.25, 0.5, 0.95, 0.999, 1.0}) {
        EXPECT_TRUE(Same(Quantile(v, p), type7(p))) << "p " << p;
      }
      const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
      EXPECT_TRUE(Same(Median(v), median));
      const Summary s = Summarize(v);
      EXPECT_TRUE(Same(s.min, sorted.front()));
      EXPECT_TRUE(Same(s.q1, type7(0.25)));
      EXPECT_TRUE(Same(s.median, median));
      EXPECT_TRUE(Same(s.q3, type7(0.75)));
      EXPECT_TRUE(Same(s.max, sorted.back()));
      EXPECT_TRUE(Same(InterquartileRange(v), type7(0.75) - type7(0.25)));
      // A NaN that the sample most likely misses: the order statistics are
      // NaN, and summary leaves it out (it used to give NaN too).
      std::vector<double> with_nan = v;
      // Kept before it is overwritten, because the same value has to be taken out of the sorted
      // copy to get the expected summary.
      const double replaced = with_nan[n / 3];
      with_nan[n / 3] = kNaN;
      EXPECT_TRUE(std::isnan(Median(with_nan)));
      EXPECT_TRUE(std::isnan(Quantile(with_nan, 0.95)));
      const Summary skipped = Summarize(with_nan);
      EXPECT_EQ(skipped.nan, 1u);
      // Removes one copy of the replaced value, and any of its equals will do. `sorted` was made
      // before the NaN went in, so it is still in order for the binary search.
      sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), replaced));
      EXPECT_TRUE(Same(skipped.min, sorted.front()));
      // n - 1 values are left, so odd and even change places. From 16385 there remain 16384, with
      // the middle pair at 8191 and 8192; from 16384 there remain 16383, with the single middle at
      // 8191.
      EXPECT_TRUE(Same(skipped.median,
                       n % 2 ? (sorted[n / 2 - 1] + sorted[n / 2]) / 2 : sorted[(n - 1) / 2]));
      EXPECT_TRUE(Same(skipped.max, sorted.back()));
    }
  }
}

// Order statistics of many values that are mostly NaN, skipped, or of a
// few values repeated, from the selection by digits and the windows' ties.
TEST(Stats, SummaryOfMostlyNaNAndOfFewDistinctValues) {
  SplitMix64 r(22);
  const std::size_t n = 300001;
  std::vector<double> sparse(n, kNaN);
  std::vector<double> kept;
  // Only each 97th place holds a number, 3093 of 300001. `kept` collects the same numbers, so
  // sorting it gives the reference for a summary that skips the rest.
  for (std::size_t i = 0; i < n; i += 97) {
    sparse[i] = r.Unit() - 0.5;
    kept.push_back(sparse[i]);
  }
  std::sort(kept.begin(), kept.end());
  const Summary s = Summarize(sparse);
  EXPECT_EQ(s.nan, n - kept.size());
  EXPECT_TRUE(Same(s.min, kept.front()));
  // 3093 is odd, so the median is the single value at index 1546, with no averaging.
  EXPECT_TRUE(Same(s.median, kept[kept.size() / 2]));
  EXPECT_TRUE(Same(s.max, kept.back()));
  // With 3093 values m is 3092, so m / 4 is 773 with no remainder and q1 is the value at that
  // index. The general formula still holds if the size or the stride is changed.
  const std::size_t m = kept.size() - 1;  // q1's rank: m/4 and its fraction
  EXPECT_TRUE(Same(
      s.q1, kept[m / 4] + 0.25 * static_cast<double>(m % 4) * (kept[m / 4 + 1] - kept[m / 4])));
  for (double share : {0.5, 0.9, 0.999}) {
    std::vector<double> ties(n);
    // A second draw is made only when the first is not below `share`. The repeated 7 lies in the
    // middle of the other values, which spread from 0 to 14, so the run of ties covers the median
    // with values on both sides.
    for (double& x : ties) x = r.Unit() < share ? 7 : r.Unit() * 14;
    std::vector<double> sorted = ties;
    std::sort(sorted.begin(), sorted.end());
    const Summary t = Summarize(ties);
    // n - 1 is 300000, so the ranks are whole: 75000 for q1, 150000 for the median and 285000 for
    // the 95th percentile. Each can be read from the sorted copy without interpolation.
    EXPECT_TRUE(Same(t.q1, sorted[(n - 1) / 4])) << share;
    EXPECT_TRUE(Same(t.median, sorted[n / 2])) << share;
    EXPECT_TRUE(Same(Percentile(ties, 95), sorted[285000])) << share;
  }
}

// The mode of large inputs goes through ranges of values sorted apart; it
// must give what sorting all of them gives, the least of equal counts.
TEST(Stats, MostFrequentOfLargeInputsMatchesSorting) {
  SplitMix64 r(23);
  const std::size_t n = 300001;
  // Counts runs of equal values in a sorted copy; the vector is taken by value so that the
  // caller's order survives. The start value, NaN with a count of 0, is replaced by the first run
  // found.
  auto reference = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Frequent best{kNaN, 0};
    for (std::size_t i = 0; i < v.size();) {
      std::size_t j = i;
      while (j < v.size() && v[j] == v[i]) ++j;
      // Strictly greater, so among equal counts the first run, which has the least value, stays.
      // For 1 3 3 5 5 the best goes from 1 to 3, and 5 does not replace it.
      if (j - i > best.count) best = {v[i], j - i};
      i = j;
    }
    return best;
  };
  std::vector<std::vector<double>> shapes;
  for (int shape = 0; shape < 5; ++shape) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      switch (shape) {
        case 0: v[i] = static_cast<double>(r.Next() % 1000); break;  // many ties
        case 1: v[i] = r.Unit() * 1e6; break;                        // distinct
        case 2: v[i] = 7; break;                                     // all equal
        // Exponents from -1000 to 999 spread the values over nearly the whole range of the
        // doubles, so ranges of equal width would put almost all of them in one.
        case 3: v[i] = std::ldexp(r.Unit(), static_cast<int>(r.Next() % 2000) - 1000); break;
        default: v[i] = i % 3 == 0 ? 2.5 : static_cast<double>(i); break;  // one third equal
      }
    }
    shapes.push_back(v);
  }
  // Two values three times each, far apart: the least wins.
  shapes[1][10] = shapes[1][11] = shapes[1][12] = 5e5 + 0.5;
  // The other values of this shape are draws from 0 upward, so -3 is below them all, and its
  // triple must win over the one at 500000.5.
  shapes[1][20] = shapes[1][21] = shapes[1][22] = -3;
  for (const auto& v : shapes) {
    SCOPED_TRACE(v[0]);
    const Frequent got = MostFrequentValue(v);
    const Frequent want = reference(v);
    EXPECT_TRUE(Same(got.value, want.value));
    EXPECT_EQ(got.count, want.count);
  }
  // States the planted answer outright. The loop only shows that the two methods agree, not that
  // the triples decided the result.
  EXPECT_EQ(MostFrequentValue(shapes[1]).value, -3);
  // -0 and 0 count as one value, given as -0.
  std::vector<double> zeros(n);
  // The zeros alternate in sign, at indices 4k and 4k + 1, so neither sign alone holds the full
  // count.
  for (std::size_t i = 0; i < n; ++i) zeros[i] = i % 4 == 0 ? -0.0 : i % 4 == 1 ? 0.0 : r.Unit();
  const Frequent zero = MostFrequentValue(zeros);
  EXPECT_EQ(zero.value, 0);
  // Needed besides the comparison with 0, which holds for either sign of zero.
  EXPECT_TRUE(std::signbit(zero.value));
  // Indices 4k give (n + 3) / 4 = 75001 and indices 4k + 1 give (n + 2) / 4 = 75000 in
  // whole-number division, 150001 together.
  EXPECT_EQ(zero.count, (n + 3) / 4 + (n + 2) / 4);
  zeros[n / 2] = kNaN;
  EXPECT_TRUE(std::isnan(MostFrequentValue(zeros).value));
}

// ---------------------------------------------------------------------------
// Histogram bins

std::vector<double> seq(int from, int to) {
  // Both ends are included, so seq(1, 10) has ten values; with `from` above `to` the result is
  // empty.
  std::vector<double> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// n whole numbers spread evenly from `from` to `to`.
std::vector<double> spread(int n, int from, int to) {
  std::vector<double> v;
  // Divides by n - 1 so that the first value is `from` and the last is `to`; n must therefore be
  // at least 2. The 1.0 makes the division one of doubles: for 116 values from 1 to 168 the step
  // is 167 / 115, about 1.45, and the second value rounds to 2.
  for (int i = 0; i < n; ++i) v.push_back(std::round(from + (to - from) * i / (n - 1.0)));
  return v;
}

constexpr double kLargest = std::numeric_limits<double>::max();

TEST(Histogram, BinsHaveRoundEdgesAndCountEveryValue) {
  // There is one more edge than there are counts. A bin takes its lower edge but not its upper
  // one, except the last, which takes both: for 1 to 1000 in steps of 50 the first bin holds 1 to
  // 49, which is 49 values, and the last holds 950 to 1000, which is 51. Equal values get a single
  // bin with both edges on the value.
  struct Case {
    const char* what;
    std::vector<double> values;
    std::vector<double> edges;
    std::vector<std::size_t> counts;
    std::size_t not_finite;
  } cases[] = {
      // Sturges' 11 bins at least: 50 wide (100 wide, as before, gave 10).
      {"1 to 1000: 20 bins, 50 wide",
       seq(1, 1000),
       {0,   50,  100, 150, 200, 250, 300, 350, 400, 450, 500,
        550, 600, 650, 700, 750, 800, 850, 900, 950, 1000},
       {49, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 51},
       0},
      {"116 values from 1 to 168: 9 bins, as R draws them",
       spread(116, 1, 168),
       {0, 20, 40, 60, 80, 100, 120, 140, 160, 180},
       {13, 14, 14, 14, 13, 14, 14, 14, 6},
       0},
      {"the last bin is closed", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {1, 1, 1, 2}, 0},
      {"decimal edges read as written",
       {0.05, 0.15, 0.25, 0.3, 0.35},
       {0, 0.1, 0.2, 0.3, 0.4},
       {1, 1, 1, 2},
       0},
      {"negative values", {-7, -2, 3}, {-10, -5, 0, 5}, {1, 1, 1}, 0},
      // Edges at -w, 0 and w give two bins for any w: the span bounds w.
      {"two values around zero", {-1, 1}, {-2, 0, 2}, {1, 1}, 0},
      {"two tiny values around zero", {-1e-300, 1e-300}, {-2e-300, 0, 2e-300}, {1, 1}, 0},
      {"one value", {42}, {42, 42}, {1}, 0},
      {"equal values", {2.5, 2.5, 2.5}, {2.5, 2.5}, {3}, 0},
      // Sturges' 3 bins at least (before: {1, 2, 3}, two bins).
      {"NaN and infinities left out",
       {1, kNaN, 2, kInf, -kInf, 3},
       {1, 1.5, 2, 2.5, 3},
       {1, 0, 1, 1},
       3},
      {"no edge past the largest double", {0, kLargest}, {0, 1e308, kLargest}, {1, 1}, 0},
      {"both ends of the doubles",
       {-kLargest, kLargest},
       {-kLargest, -1e308, 0, 1e308, kLargest},
       {1, 0, 0, 1},
       0},
      {"subnormal edges are the doubles nearest round decimals",
       {1e-321, 5e-321, 9e-321},
       {0, 2e-321, 4e-321, 6e-321, 8e-321, 1e-320},
       {1, 0, 1, 0, 1},
       0},
      {"only NaN", {kNaN}, {}, {}, 1},
      {"nothing", {}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Histogram h = MakeHistogram(c.values);
    // Compared exactly, so an edge must be the double nearest its decimal. An edge computed as 3 ·
    // 0.1 would be 0.30000000000000004 and fail against 0.3.
    EXPECT_EQ(h.edges, c.edges);
    EXPECT_EQ(h.counts, c.counts);
    EXPECT_EQ(h.not_finite, c.not_finite);
  }
}

// Ascending edges that cover the values, each counted in the bin that holds it.
void expectEveryValueInItsBin(const Histogram& h, const std::vector<double>& values) {
  // A fatal failure leaves only this helper, and the calling test goes on with its next case. The
  // sizes must match before the edges are indexed by bin.
  ASSERT_EQ(h.edges.size(), h.counts.size() + 1);
  // Strictly ascending edges rule out the single bin of equal values, whose two edges coincide, so
  // this helper is for data with at least two different values.
  for (std::size_t i = 1; i < h.edges.size(); ++i) EXPECT_LT(h.edges[i - 1], h.edges[i]);
  std::vector<std::size_t> counts(h.counts.size());
  for (double x : values) {
    // The two bounds come before the search, which would otherwise count a value below the first
    // edge in the first bin and one above the last edge in the last bin.
    ASSERT_GE(x, h.edges.front());
    ASSERT_LE(x, h.edges.back());
    // A plain walk, independent of how the histogram finds its bins. A value on an inner edge
    // moves on to the upper bin, and stopping at the last bin closes that one on the right.
    std::size_t i = 0;
    while (i + 1 < h.counts.size() && x >= h.edges[i + 1]) ++i;
    ++counts[i];
  }
  EXPECT_EQ(h.counts, counts);
}

// Whatever the data, each value lands in the bin whose edges hold it, there
// are at most the bins asked for, and the edges cover the data.
TEST(Histogram, EveryValueInItsBinForManyShapes) {
  SplitMix64 r(11);
  const std::vector<std::vector<double>> shapes = {
      seq(1, 100000),
      wide(12, 5000, -20, 20),
      wide(13, 5000, -997, 996),
      {1e15, 1e15 + 1, 1e15 + 2},
      {1e300, std::nextafter(1e300, kInf)},
      {-1.7e308, 1.7e308},
      {4.9e-324, 1e-323, 2e-323},
      {0, 4.9e-324},  // the span over the bins rounds to a width of zero
      {0.1, 0.2, 0.30000000000000004},
  };
  for (const auto& values : shapes) {
    for (std::size_t most : {1u, 5u, 20u}) {
      SCOPED_TRACE(::testing::Message() << values.size() << " values, at most " << most);
      const Histogram h = MakeHistogram(values, most);
      ASSERT_GE(h.counts.size(), 1u);
      // An upper bound rather than an equality, since a requested count cannot be met for all
      // data: between 0 and 4.9e-324 there is no other double, so one bin is all that fits.
      EXPECT_LE(h.counts.size(), most);
      expectEveryValueInItsBin(h, values);
    }
  }
  // Sturges' rule: at least 1 + log2(n) bins, never more than 20.
  EXPECT_LE(MakeHistogram(wide(14, 100000, 0, 3)).counts.size(), 20u);
  // For 2^20 values the rule asks for 21 bins, one above the limit of 20, so only the looser bound
  // of 10 is checked here.
  EXPECT_GE(MakeHistogram(seq(1, 1 << 20)).counts.size(), 10u);
}

// The automatic width gives Sturges' count of bins or more, up to 20: for
// up to 128 values a round width always can; above, as often as one can.
TEST(Histogram, AutomaticCountIsAtLeastSturgesAndAtMostTwenty) {
  SplitMix64 r(31);
  int short_of_sturges = 0, large = 0;
  // Steps through each size up to 40, then grows by a quarter: 50, 62, 77, 96, 120, 150 and so on.
  // Sizes up to 120 fall under the strict promise below, the larger ones under the statistical
  // one.
  for (int n = 2; n <= 5000; n = n < 40 ? n + 1 : n * 5 / 4) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> v(static_cast<std::size_t>(n));
      const double scale = std::ldexp(1.0, static_cast<int>(r.Next() % 40) - 20);
      // Shifted to run from -0.3 to 0.7 so that zero usually lies inside the data, then scaled by
      // a power of two from 2^-20 to 2^19. The round widths thus meet spans of many sizes.
      for (double& x : v) x = (r.Unit() - 0.3) * scale;
      const std::size_t bins = MakeHistogram(v).counts.size();
      // The rule rounded up: 100 values give 1 + 6.64, so 8 bins, and 5000 give 1 + 12.29, so 14.
      const auto sturges = static_cast<std::size_t>(std::ceil(1 + std::log2(n)));
      EXPECT_LE(bins, 20u) << n;
      if (n <= 128) {
        EXPECT_GE(bins, sturges) << n;
      } else {
        ++large;
        // The comparison adds 1 or 0. A miss is only counted here, because above 128 values no
        // round width may lie between the rule's count and 20; the total is judged after the loop.
        short_of_sturges += bins < sturges;
      }
    }
  }
  EXPECT_LT(short_of_sturges, large / 4);
}

// A requested count of bins: exactly that many, of a round width where one
// gives it, every value in its bin.
TEST(Histogram, RequestedCountsOfBins) {
  // The edges show which width was taken: seven bins over 0 to 100 need at least 14.3 each, so 15
  // is used and the last edge is 105, beyond the data. Three bins up to 1.7 need 0.57 each, so 0.6
  // is used and the last edge is 1.8.
  struct Case {
    const char* what;
    std::vector<double> values;
    std::size_t bins;
    std::vector<double> edges;
  } cases[] = {
      {"5 bins of 1 to 100", seq(1, 100), 5, {0, 20, 40, 60, 80, 100}},
      {"7 bins of 1 to 100: two digits", seq(1, 100), 7, {0, 15, 30, 45, 60, 75, 90, 105}},
      {"1 bin", seq(1, 100), 1, {0, 100}},
      {"equal values: one bin", {3, 3}, 5, {3, 3}},
      {"3 bins of 0 to 1.7", {0, 1.7}, 3, {0, 0.6, 1.2, 1.8}},
      {"two subnormals have one bin", {0, 0x1p-1074}, 4, {0, 0x1p-1074}},
      {"no edge past the largest double", {0, kLargest}, 2, {0, 1e308, kLargest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MakeHistogram(c.values, c.bins).edges, c.edges);
  }
  // No width of two digits gives 199 bins of 0 to 1: equal widths.
  const Histogram even = MakeHistogram(std::vector<double>{0, 1}, 199);
  ASSERT_EQ(even.edges.size(), 200u);
  EXPECT_EQ(even.edges[1], 1.0 / 199);
  // The last edge must be exactly 1, not the sum of 199 rounded widths, which could fall short and
  // leave the largest value outside.
  EXPECT_EQ(even.edges.back(), 1);
  const std::vector<std::vector<double>> shapes = {seq(1, 100),
                                                   wide(15, 3000, -30, 30),
                                                   {0.1, 0.2, 0.30000000000000004},
                                                   wide(16, 3000, -1074, -1060)};
  for (const auto& values : shapes) {
    for (std::size_t bins = 1; bins <= kMostBins; ++bins) {
      SCOPED_TRACE(::testing::Message() << values.size() << " values in " << bins << " bins");
      const Histogram h = MakeHistogram(values, bins);
      // The exact count is demanded only of longer lists whose first value is above 1e-300. That
      // leaves out the list of three neighbouring decimals, the subnormal values, and a list that
      // happens to start with a negative number; for those the bins are still checked below.
      if (values.size() > 3 && values[0] > 1e-300) {
        EXPECT_EQ(h.counts.size(), bins);
      }
      expectEveryValueInItsBin(h, values);
    }
  }
}

// ---------------------------------------------------------------------------
// The text of summary and hist

TEST(Report, SummaryLabelsAlignAndFiguresFollowTheDisplay) {
  const Summary s = Summarize(seq(1, 10));
  // With the default display, figures are written with as many digits as they need. The labels are
  // padded to the longest, "median", plus one blank.
  EXPECT_EQ(SummaryText(s, {}),
            "count  10\n"
            "min    1\n"
            "q1     3.25\n"
            "median 5.5\n"
            "mean   5.5\n"
            "q3     7.75\n"
            "max    10\n"
            "stdev  3.0276503540974917\n");
  // Two fixed decimals apply to the figures but not to the count, which stays 10.
  EXPECT_EQ(SummaryText(s, {Display::kFixed, 2}),
            "count  10\n"
            "min    1.00\n"
            "q1     3.25\n"
            "median 5.50\n"
            "mean   5.50\n"
            "q3     7.75\n"
            "max    10.00\n"
            "stdev  3.03\n");
  // Without values the text ends after the count, with no lines of NaN figures.
  EXPECT_EQ(SummaryText(Summarize(std::vector<double>{}), {}), "count  0\n");
}

TEST(Report, SummaryCountsNaNAndSkippedValuesApart) {
  const Summary s = Summarize(std::vector<double>{1, kNaN, 3});
  EXPECT_EQ(SummaryText(s, {}),
            "count  3\n"
            "NaN    1\n"
            "min    1\n"
            "q1     1.5\n"
            "median 2\n"
            "mean   2\n"
            "q3     2.5\n"
            "max    3\n"
            "stdev  1.4142135623730951\n");
  // Counts stay whole in any display mode; a longer label widens them all.
  EXPECT_EQ(SummaryText(Summarize(std::vector<double>{2, 4}), {Display::kFixed, 1}, 5),
            "count   2\n"
            "skipped 5\n"
            "min     2.0\n"
            "q1      2.5\n"
            "median  3.0\n"
            "mean    3.0\n"
            "q3      3.5\n"
            "max     4.0\n"
            "stdev   1.4\n");
  // The same holds when the values are all NaN: the two counts are shown and the figures left out.
  EXPECT_EQ(SummaryText(Summarize(std::vector<double>{kNaN}), {}),
            "count  1\n"
            "NaN    1\n");
  // The third argument is the number of skipped values. Its line appears even when there is no
  // figure to follow, and its longer label pads "count" as well.
  EXPECT_EQ(SummaryText(Summarize(std::vector<double>{}), {}, 2),
            "count   0\n"
            "skipped 2\n");
}

TEST(Report, StatisticsByNameAlignLikeSummary) {
  std::vector<NamedStatistic> list;
  // Starts with a text that no list contains, so the check after the call shows that a successful
  // parse clears it. A string_view owns nothing; the lists passed in this test are literals, which
  // outlive it.
  std::string_view bad = "unset";
  ASSERT_TRUE(ParseStatistics("count,mean,p95,stdev", &list, &bad));
  EXPECT_EQ(bad, "");
  // p95 of 1 to 100 has rank 99 · 0.95 = 94.05, hence 95 + 0.05 = 95.05.
  EXPECT_EQ(StatisticsText(list, seq(1, 100), {}),
            "count 100\n"
            "mean  50.5\n"
            "p95   95.05\n"
            "stdev 29.011491975882016\n");
  EXPECT_EQ(StatisticsText(list, seq(1, 100), {Display::kFixed, 2}),
            "count 100\n"
            "mean  50.50\n"
            "p95   95.05\n"
            "stdev 29.01\n");
  const char* every =
      "count,sum,mean,median,min,max,range,var,stdev,pvar,pstdev,q1,q3,iqr,geomean,harmmean,"
      "mode,mad,madraw,skew,kurt,p0,p100,p99.9,p2.50";
  ASSERT_TRUE(ParseStatistics(every, &list, &bad));
  // The list still held four entries from the first parse, so 25 shows that a parse replaces its
  // contents and does not add to them.
  EXPECT_EQ(list.size(), 25u);
  const std::vector<double> v = {1, 2, 2, 3, 9};
  // In the order of the names above, since the loop pairs them by index. The last, p2.50, has rank
  // 4 · 0.025 = 0.1 in 1 2 2 3 9, hence 1 + 0.1 · 1 = 1.1; for mad the distances from the median 2
  // are 1 0 0 1 7, whose median is 1, times 1.4826.
  const double want[] = {5,
                         17,
                         3.4,
                         2,
                         1,
                         9,
                         8,
                         Variance(v, Divisor::kSample),
                         StandardDeviation(v, Divisor::kSample),
                         Variance(v, Divisor::kPopulation),
                         StandardDeviation(v, Divisor::kPopulation),
                         2,
                         3,
                         1,
                         GeometricMean(v),
                         HarmonicMean(v),
                         2,
                         1.4826,
                         1,
                         Skewness(v),
                         Kurtosis(v),
                         1,
                         9,
                         Percentile(v, 99.9),
                         1.1};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_TRUE(Same(list[i].Of(v), want[i])) << list[i].name;
  }
  // `bad` is the name that must be reported, which is empty where a comma has nothing before or
  // after it. One wrong name refuses the whole list.
  struct Bad {
    const char* list;
    const char* bad;
  } refused[] = {
      {"", ""},
      {"mean,", ""},
      {",mean", ""},
      {"mean,,sum", ""},
      {"average", "average"},
      {"mean,p101", "p101"},
      // Above 100 though it rounds to 100.
      {"p100.0000000000000000001", "p100.0000000000000000001"},
      {"p0100.01", "p0100.01"},
      {"p", "p"},
      {"p-1", "p-1"},
      {"p9.", "p9."},
      {"p.5", "p.5"},
      {"p1e1", "p1e1"},
      {"p 5", "p 5"},
      {"Mean", "Mean"},
      {"trimmean", "trimmean"},
  };
  for (const Bad& b : refused) {
    EXPECT_FALSE(ParseStatistics(b.list, &list, &bad)) << b.list;
    EXPECT_EQ(bad, b.bad) << b.list;
    // The output is left empty even when good names came before the bad one, as in "mean,p101", so
    // a caller cannot go on with half a list.
    EXPECT_TRUE(list.empty());
  }
}

TEST(Report, HistogramBarsScaleToTheFullestBinAndFitTheWidth) {
  // Filled by hand, so this test depends only on the layout of the text and not on how bins are
  // chosen.
  Histogram h;
  h.edges = {0, 10, 20, 30};
  // The fullest bin takes all 19 cells. A count of 1 then gets 19 / 8 = 2.375 cells, drawn as two
  // full blocks and one of three eighths, and a count of 0 gets no bar.
  h.counts = {8, 1, 0};
  // 31 columns: 30 usable, labels of 8, two blanks and one digit leave 19.
  EXPECT_EQ(HistogramText(h, 31, true),
            "[0, 10)  ███████████████████ 8\n"
            "[10, 20) ██▍ 1\n"
            "[20, 30] 0\n");
  // Without block characters the bar has whole cells only, so 2.375 becomes two marks.
  EXPECT_EQ(HistogramText(h, 31, false),
            "[0, 10)  ################### 8\n"
            "[10, 20) ## 1\n"
            "[20, 30] 0\n");
  // Too narrow a terminal still leaves ten characters of bar.
  EXPECT_EQ(HistogramText(h, 5, false),
            "[0, 10)  ########## 8\n"
            "[10, 20) # 1\n"
            "[20, 30] 0\n");
  // The smallest count shows at least one eighth; wider counts leave less room.
  h.counts = {1000, 1, 0};
  // 1000 has four digits, so 30 - 8 - 2 - 4 leaves 16 cells. The string is built by appending
  // because the block is several bytes in UTF-8 and the fill constructor repeats a single char. A
  // count of 1 comes to 0.016 cells, far below an eighth, and is still drawn as one.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "█";
  EXPECT_EQ(HistogramText(h, 31, true), "[0, 10)  " + sixteen +
                                            " 1000\n"
                                            "[10, 20) ▏ 1\n"
                                            "[20, 30] 0\n");
  h.not_finite = 2;
  // The newlines in the search text make sure that the note stands on a line of its own below the
  // bars.
  EXPECT_NE(HistogramText(h, 80, true).find("\nnot finite: 2\n"), std::string::npos);
  // Resets the edges and counts as well, so that only the note on values that are not finite
  // remains to be printed.
  h = {};
  h.not_finite = 1;
  EXPECT_EQ(HistogramText(h, 80, true), "not finite: 1\n");
}

TEST(Report, LocaleNamesUtf8) {
  // The character set counts only after a dot: "UTF-8" alone is refused. Case and the hyphen do
  // not matter, and a modifier such as "@euro" may follow.
  struct Case {
    const char* name;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", true}, {"en_US.UTF-8", true}, {"de_DE.utf8@euro", true},
      {"C.utf-8", true}, {"C", false},          {"POSIX", false},
      {"", false},       {"en_US", false},      {"en_US.ISO-8859-1", false},
      {"UTF-8", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleIsUtf8(c.name), c.utf8) << c.name;
}

}  // namespace
}  // namespace kalk
