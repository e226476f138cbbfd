#include "select.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace kalk {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Below this many values a copy of them all is small, and the simple way.
constexpr std::size_t kWindowsFrom = std::size_t{1} << 14;

struct Identity {
  double operator()(double x) const { return x; }
};
struct Distance {
  double center;
  double operator()(double x) const { return std::fabs(x - center); }
};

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

// Doubles as unsigned integers in the same order (-0 just below +0), for
// selection by digits.
std::uint64_t ordered(double x) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  const auto u = std::bit_cast<std::uint64_t>(x);
  return u & kSign ? ~u : u | kSign;
}
double fromOrdered(std::uint64_t k) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return std::bit_cast<double>(k & kSign ? k & ~kSign : ~k);
}

// One search for the values at ranks_ of the keys of values_.
template <class Key>
class Search {
 public:
  Search(std::span<const double> values, Key key, bool skip, const std::vector<std::size_t>& ranks,
         std::vector<double>* at)
      : values_(values), key_(key), skip_(skip), ranks_(ranks), at_(*at), found_(ranks.size()) {}

  // False when a NaN makes the ranks undefined.
  bool Run() {
    if (values_.size() < kWindowsFrom) return inCopy();
    if (!extremes()) return false;
    inWindows();
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      if (!found_[i]) byDigits(i);
    }
    return true;
  }

 private:
  void set(std::size_t i, double value) {
    at_[i] = value;
    found_[i] = true;
  }

  bool inCopy() {
    std::vector<double> x;
    x.reserve(values_.size());
    for (double v : values_) {
      const double k = key_(v);
      if (k != k) {
        if (!skip_) return false;
        continue;
      }
      x.push_back(k);
    }
    selectRanks(x.data(), x.data() + x.size(), 0, ranks_.data(), ranks_.data() + ranks_.size());
    for (std::size_t i = 0; i < ranks_.size(); ++i) set(i, x[ranks_[i]]);
    return true;
  }

  // One pass for the least and largest key, which also counts the NaNs.
  bool extremes() {
    double least = kInf, most = -kInf;
    std::size_t nans = 0;
    for (double v : values_) {
      const double x = key_(v);
      nans += x != x;
      least = std::min(least, x);  // a NaN never replaces the running value
      most = std::max(most, x);
    }
    if (nans != 0 && !skip_) return false;
    n_ = values_.size() - nans;
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      if (ranks_[i] == 0) set(i, least);
      if (ranks_[i] == n_ - 1) set(i, most);
    }
    return true;
  }

  // For each group of wanted ranks, one pass keeps only the keys strictly
  // between two bounds taken from a sorted sample, with a margin of six
  // standard deviations of the sample's ranks, and counts those below and
  // those equal to each bound; the selection then runs on what was kept,
  // about 2 % of the values, and equal values cost nothing, however many.
  // A group whose bounds miss its ranks (about once in 10^9), or would keep
  // too much, is left to byDigits.
  void inWindows() {
    const std::size_t draws = std::min<std::size_t>(values_.size() / 8, std::size_t{1} << 16);
    std::vector<double> sample;
    sample.reserve(draws);
    std::uint64_t state = 0x2545F4914F6CDD1D;
    for (std::size_t i = 0; i < draws; ++i) {
      state += 0x9E3779B97F4A7C15u;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      z ^= z >> 31;
      const double x = key_(values_[z % values_.size()]);
      if (x == x) sample.push_back(x);
    }
    // Mostly NaN: too few values for a sample to place the bounds.
    if (sample.size() < 1024 || n_ < kWindowsFrom) return;
    std::sort(sample.begin(), sample.end());
    const std::size_t m = sample.size();
    const std::size_t n = n_;
    const auto margin = static_cast<std::size_t>(3 * std::sqrt(static_cast<double>(m))) + 8;
    auto samplePlace = [&](std::size_t rank) {
      return static_cast<std::size_t>(static_cast<double>(rank) * static_cast<double>(m - 1) /
                                      static_cast<double>(n - 1));
    };
    std::size_t i = 0;
    while (i < ranks_.size()) {
      if (found_[i]) {
        ++i;
        continue;
      }
      std::size_t last = i + 1;
      while (last < ranks_.size() &&
             samplePlace(ranks_[last]) <= samplePlace(ranks_[last - 1]) + 2 * margin) {
        ++last;
      }
      const std::size_t low = samplePlace(ranks_[i]);
      const std::size_t high = samplePlace(ranks_[last - 1]) + 1;
      window(low > margin ? sample[low - margin] : -kInf,
             high + margin < m ? sample[high + margin] : kInf, i, last);
      i = last;
    }
  }

  // Finds what it can of ranks_[first, last) from the keys in [lo, hi].
  void window(double lo, double hi, std::size_t first, std::size_t last) {
    const std::size_t cap = values_.size() / 8 + 64;
    const auto kept = std::make_unique_for_overwrite<double[]>(cap + 1);
    std::size_t size = 0, below = 0, at_lo = 0, at_hi = 0;
    // Each key is written at the end of what is kept and kept when inside:
    // a branch on the bounds would be a coin toss for a median.
    for (double v : values_) {
      const double x = key_(v);
      kept[size] = x;
      size += static_cast<std::size_t>(x > lo) & static_cast<std::size_t>(x < hi);
      below += static_cast<std::size_t>(x < lo);
      at_lo += static_cast<std::size_t>(x == lo);
      at_hi += static_cast<std::size_t>(x == hi);
      if (size == cap) return;
    }
    if (lo == hi) at_hi = 0;
    // The ranks that fall among the kept keys, selected there.
    std::size_t inside = first, inside_end = first;
    for (std::size_t i = first; i < last; ++i) {
      if (found_[i] || ranks_[i] < below) continue;
      const std::size_t r = ranks_[i] - below;
      if (r < at_lo) {
        set(i, lo);
      } else if (r < at_lo + size) {
        if (inside == inside_end) inside = i;
        inside_end = i + 1;
      } else if (r < at_lo + size + at_hi) {
        set(i, hi);
      }
    }
    if (inside == inside_end) return;
    // The ranks between inside and inside_end that are not yet found all
    // fall among the kept keys, since the ranks ascend.
    std::vector<std::size_t> wanted;
    for (std::size_t i = inside; i < inside_end; ++i) {
      if (!found_[i]) wanted.push_back(ranks_[i]);
    }
    const std::size_t base = below + at_lo;
    selectRanks(kept.get(), kept.get() + size, base, wanted.data(), wanted.data() + wanted.size());
    for (std::size_t i = inside; i < inside_end; ++i) {
      if (!found_[i]) set(i, kept[ranks_[i] - base]);
    }
  }

  // Selection by digits, for when the windows fail: each pass counts the
  // keys that share the digits found so far by their next 16 bits, until
  // the rank's keys are few enough to gather, or all equal. Slower than the
  // windows, but sure, and its memory is fixed.
  void byDigits(std::size_t i) {
    constexpr std::size_t kGather = std::size_t{1} << 16;
    std::vector<std::size_t> counts(std::size_t{1} << 16);
    std::uint64_t prefix = 0;
    int known = 0;
    std::size_t r = ranks_[i];
    auto matches = [&](std::uint64_t k) { return known == 0 || (k >> (64 - known)) == prefix; };
    for (;;) {
      std::fill(counts.begin(), counts.end(), 0);
      const int shift = 48 - known;
      for (double v : values_) {
        const double x = key_(v);
        if (x != x) continue;
        const std::uint64_t k = ordered(x);
        if (matches(k)) ++counts[(k >> shift) & 0xFFFF];
      }
      std::size_t digit = 0;
      while (r >= counts[digit]) r -= counts[digit++];
      prefix = prefix << 16 | digit;
      known += 16;
      if (known == 64) {
        set(i, fromOrdered(prefix));
        return;
      }
      if (counts[digit] <= kGather) break;
    }
    std::vector<double> gathered;
    for (double v : values_) {
      const double x = key_(v);
      if (x == x && matches(ordered(x))) gathered.push_back(x);
    }
    std::nth_element(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(r),
                     gathered.end());
    set(i, gathered[r]);
  }

  std::span<const double> values_;
  Key key_;
  bool skip_;
  const std::vector<std::size_t>& ranks_;
  std::vector<double>& at_;
  std::vector<bool> found_;
  std::size_t n_ = 0;  // the keys that are not NaN
};

template <class Key>
bool find(std::span<const double> values, Key key, bool skip, std::vector<std::size_t> ranks,
          std::vector<std::size_t>* ranks_out, std::vector<double>* at) {
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  *ranks_out = std::move(ranks);
  at->assign(ranks_out->size(), std::numeric_limits<double>::quiet_NaN());
  if (ranks_out->empty()) return true;
  return Search<Key>(values, key, skip, *ranks_out, at).Run();
}

}  // namespace

bool OrderStatistics::Find(std::span<const double> values, std::vector<std::size_t> ranks,
                           NaNs nans) {
  return find(values, Identity{}, nans == NaNs::kSkipped, std::move(ranks), &ranks_, &at_);
}

bool OrderStatistics::FindDistances(std::span<const double> values, double center,
                                    std::vector<std::size_t> ranks) {
  return find(values, Distance{center}, false, std::move(ranks), &ranks_, &at_);
}

namespace {

// The mode in ranges of keys: a range of few enough values is gathered and
// sorted; a larger one is counted by its next 16 bits, and its digits are
// taken in runs that are small enough, each run's values gathered in one
// pass. Ranges go in ascending order, so the first of equal counts is the
// least value.
class ModeSearch {
 public:
  explicit ModeSearch(std::span<const double> values)
      : values_(values), budget_(std::max(values.size() / 8, kWindowsFrom)) {}

  Frequent Run() {
    range(0, 0, values_.size());
    return best_;
  }

 private:
  // -0 and 0 are one value, so one key.
  static std::uint64_t key(double x) { return ordered(x == 0 ? 0.0 : x); }

  // The value of a key that many values share: -0 for zeros if one is.
  double allEqual(double value) const {
    if (value != 0) return value;
    for (double v : values_) {
      if (v == 0 && std::signbit(v)) return -0.0;
    }
    return value;
  }

  void consider(double value, std::size_t count) {
    if (count > best_.count) best_ = {value, count};
  }

  // Sorts the values whose keys are from `lo` to `hi` and takes their runs.
  void gather(std::uint64_t lo, std::uint64_t hi, std::size_t count) {
    std::vector<double> x;
    x.reserve(count);
    for (double v : values_) {
      const std::uint64_t k = key(v);
      if (k >= lo && k <= hi) x.push_back(v);
    }
    std::sort(x.begin(), x.end());
    for (std::size_t i = 0; i < x.size();) {
      std::size_t j = i + 1;
      bool negative_zero = std::signbit(x[i]);
      while (j < x.size() && x[j] == x[i]) negative_zero |= std::signbit(x[j++]);
      // Zeros of both signs are one value: -0 if any, so that the answer
      // does not depend on the order.
      consider(x[i] == 0 && negative_zero ? -0.0 : x[i], j - i);
      i = j;
    }
  }

  // The keys that start with the `known` bits of `prefix`, `count` of them.
  void range(std::uint64_t prefix, int known, std::size_t count) {
    const int rest = 64 - known;
    const std::uint64_t lo = known == 0 ? 0 : prefix << rest;
    const std::uint64_t hi = known == 0 ? ~std::uint64_t{0} : lo | ((std::uint64_t{1} << rest) - 1);
    if (count <= budget_) {
      gather(lo, hi, count);
      return;
    }
    std::vector<std::size_t> counts(std::size_t{1} << 16);
    const int shift = rest - 16;
    for (double v : values_) {
      const std::uint64_t k = key(v);
      if (k >= lo && k <= hi) ++counts[(k >> shift) & 0xFFFF];
    }
    const std::uint64_t base = prefix << 16;
    std::size_t run_first = 0, run_count = 0;
    auto flush = [&](std::size_t end) {
      if (run_count != 0) {
        gather((base | run_first) << shift,
               ((base | (end - 1)) << shift) | ((std::uint64_t{1} << shift) - 1), run_count);
      }
      run_count = 0;
      run_first = end;
    };
    for (std::size_t d = 0; d < counts.size(); ++d) {
      const std::size_t c = counts[d];
      if (c > budget_) {
        flush(d);
        if (shift == 0) {
          consider(allEqual(fromOrdered(base | d)), c);
        } else {
          range(base | d, known + 16, c);
        }
        run_first = d + 1;
      } else if (run_count + c > budget_) {
        flush(d);
        run_count = c;
      } else {
        run_count += c;
      }
    }
    flush(counts.size());
  }

  std::span<const double> values_;
  std::size_t budget_;
  Frequent best_{std::numeric_limits<double>::quiet_NaN(), 0};
};

}  // namespace

Frequent MostFrequentValue(std::span<const double> values) {
  for (double v : values) {
    if (v != v) return {std::numeric_limits<double>::quiet_NaN(), 0};
  }
  return ModeSearch(values).Run();
}

double OrderStatistics::At(std::size_t rank) const {
  return at_[static_cast<std::size_t>(std::lower_bound(ranks_.begin(), ranks_.end(), rank) -
                                      ranks_.begin())];
}

}  // namespace kalk
