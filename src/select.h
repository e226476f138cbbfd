// Order statistics: the values that some ranks hold in the sorted values,
// found by selection rather than sorting, without changing the values and,
// for large inputs, without a copy of all of them: the extra memory stays a
// small share of the values' own, however many of them are equal. Pure;
// any thread, one OrderStatistics per thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kalk {

/// What a NaN among the values does to the ranks.
enum class NaNs {
  kUndefined,  ///< a NaN has no rank, so no value has one: Find fails
  kSkipped,    ///< NaNs are left out; ranks count the other values
};

/// The values at some ranks (0 for the least) of a list of values.
class OrderStatistics {
 public:
  /// Finds the values at `ranks`, in any order and with repeats. False when
  /// a NaN makes them undefined. REQUIRES: every rank below the number of
  /// values (of the values that are not NaN, when they are skipped).
  bool Find(std::span<const double> values, std::vector<std::size_t> ranks,
            NaNs nans = NaNs::kUndefined);
  /// The same for the distances |x - center| of the values, as the median
  /// absolute deviation needs them. False when a distance is NaN.
  bool FindDistances(std::span<const double> values, double center, std::vector<std::size_t> ranks);
  /// REQUIRES: `rank` was asked for and Find returned true.
  double At(std::size_t rank) const;

 private:
  std::vector<std::size_t> ranks_;  // ascending, unique
  std::vector<double> at_;          // the value at each rank
};

/// The most frequent value, the least of equally frequent ones, and how
/// often it occurs; NaN and 0 for no values or when one is NaN. -0 and 0
/// count as one value. Large inputs are taken in ranges of values, each
/// small enough to sort apart, so the extra memory stays a small share.
struct Frequent {
  double value;
  std::size_t count;
};
Frequent MostFrequentValue(std::span<const double> values);

}  // namespace kalk
