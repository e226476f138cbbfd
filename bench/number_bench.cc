// Reading number tokens and printing the three number forms.
// Run: build/number_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "number_print.h"
#include "number_read.h"

namespace {

// A multiple of 16, so refused() repeats each of its 16 words equally often, 256 times.
constexpr std::size_t kCount = 4096;

// The fixed seed gives the same tokens each time the library calls the benchmark again to settle
// its iteration count. Both bounds are included, so tokens have one to seven digits.
std::vector<std::string> integers() {
  std::mt19937_64 rng(1);
  std::uniform_int_distribution<int> dist(0, 1'000'000);
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < kCount; ++i) tokens.push_back(std::to_string(dist(rng)));
  return tokens;
}

std::vector<std::string> decimals() {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<std::string> tokens;
  char buf[32];
  for (std::size_t i = 0; i < kCount; ++i) {
    // Odd tokens carry up to 17 significant digits, even ones at most six. From 100000 up, six
    // digits leave no fraction: 123456.789 becomes "123457".
    std::snprintf(buf, sizeof buf, i % 2 ? "%.17g" : "%.6g", dist(rng));
    tokens.emplace_back(buf);
  }
  return tokens;
}

std::vector<std::string> underscored() {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < kCount; ++i) {
    // Both remainders keep the groups well formed: i = 0 gives "1_100_000", i = 1000 gives
    // "2_200_000".
    tokens.push_back(std::to_string(1 + i % 999) + "_" + std::to_string(100 + i % 900) + "_000");
  }
  return tokens;
}

std::vector<std::string> hexadecimals() {
  std::vector<std::string> tokens;
  char buf[48];
  for (std::size_t i = 0; i < kCount; ++i) {
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(i) * 0.37);
    tokens.emplace_back(buf);
  }
  return tokens;
}

// What the evaluator asks about before it tries the word lists.
std::vector<std::string> refused() {
  const char* words[] = {"+",    "-",  "x",     "sqrt", "Pi",    "median", "help", "5kg",
                         "0x10", "1e", "1.2.3", "+nan", "infin", "undo",   "%-",   "1e400"};
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < kCount; ++i) tokens.emplace_back(words[i % std::size(words)]);
  return tokens;
}

// Cycles through tokens built before the timed loop; `tokens` must not be empty, or the remainder
// would divide by zero.
void parse(benchmark::State& state, const std::vector<std::string>& tokens) {
  std::size_t i = 0;
  for (auto _ : state) {
    double v;
    bool ok = kalk::ParseNumber(tokens[i], &v);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % tokens.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseInteger(benchmark::State& state) { parse(state, integers()); }
void BM_ParseDecimal(benchmark::State& state) { parse(state, decimals()); }
void BM_ParseUnderscored(benchmark::State& state) { parse(state, underscored()); }
void BM_ParseHex(benchmark::State& state) { parse(state, hexadecimals()); }
void BM_ParseRefused(benchmark::State& state) { parse(state, refused()); }

// kind: 0 cents, 1 whole numbers, 2 random bit patterns.
std::vector<double> values(int kind) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> whole(-100'000, 100'000);
  std::vector<double> out;
  // Counts accepted values, not draws, since random bits with all exponent bits set are an
  // infinity or a NaN and are dropped below.
  while (out.size() < kCount) {
    double v;
    switch (kind) {
      case 0:  // results of everyday sums
        // From -1000 to 1000 in steps of a hundredth: 12345 gives 123.45.
        v = whole(rng) / 100.0;
        break;
      case 1: v = static_cast<double>(whole(rng)); break;
      // Uniform bits spread the exponents evenly, so very large and very small magnitudes are as
      // common as ordinary ones.
      default: v = std::bit_cast<double>(rng()); break;
    }
    if (std::isfinite(v)) out.push_back(v);
  }
  return out;
}

template <typename Append>
void format(benchmark::State& state, Append append) {
  std::vector<double> vs = values(static_cast<int>(state.range(0)));
  std::string out;
  // The largest double has 309 digits before the point; with a sign, the point and six decimals
  // that is 317 characters, so text of that length fits without an allocation in the timed loop.
  out.reserve(512);
  std::size_t i = 0;
  for (auto _ : state) {
    // Keeps the reserved capacity, so each pass starts empty without allocating again.
    out.clear();
    append(&out, vs[i]);
    benchmark::DoNotOptimize(out.data());
    i = (i + 1) % vs.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_AppendResult(benchmark::State& state) { format(state, kalk::AppendResult); }
void BM_AppendFixed6(benchmark::State& state) {
  format(state, [](std::string* out, double v) { kalk::AppendFixed(out, v, 6); });
}
void BM_AppendFixed2(benchmark::State& state) {
  format(state, [](std::string* out, double v) { kalk::AppendFixed(out, v, 2); });
}

BENCHMARK(BM_ParseInteger);
BENCHMARK(BM_ParseDecimal);
BENCHMARK(BM_ParseUnderscored);
BENCHMARK(BM_ParseHex);
BENCHMARK(BM_ParseRefused);
// The argument is the kind of values().
BENCHMARK(BM_AppendResult)->DenseRange(0, 2);
// Both ends of the range are included, giving one run for each of the kinds 0, 1 and 2.
BENCHMARK(BM_AppendFixed6)->DenseRange(0, 2);
BENCHMARK(BM_AppendFixed2)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
