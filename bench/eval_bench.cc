// Evaluating long lines: the cost per number and of a batch fold over them.
// Run: build/eval_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "calc.h"

namespace {

std::string integers(std::size_t n) {
  std::string line;
  for (std::size_t i = 1; i <= n; ++i) {
    line += std::to_string(i);
    line.push_back(' ');
  }
  return line;
}

std::string decimals(std::size_t n) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::string line;
  char buf[32];
  for (std::size_t i = 0; i < n; ++i) {
    int len = std::snprintf(buf, sizeof buf, "%.17g ", dist(rng));
    line.append(buf, static_cast<std::size_t>(len));
  }
  return line;
}

std::FILE* devnull() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

// A line of n numbers, then a batch addition over all of them.
void runLine(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto calc = kalk::NewCalc(devnull());
    calc->batch = true;
    calc->Eval(line);
    calc->Eval("+");
    benchmark::DoNotOptimize(calc->stack.Last());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IntegerLineThenBatchAdd(benchmark::State& state) {
  runLine(state, integers(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_IntegerLineThenBatchAdd)
    ->Arg(250000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_DecimalLineThenBatchAdd(benchmark::State& state) {
  runLine(state, decimals(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DecimalLineThenBatchAdd)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Many short lines, each printing a result: the cost of one Eval call.
void BM_ShortLines(benchmark::State& state) {
  auto calc = kalk::NewCalc(devnull());
  for (auto _ : state) {
    calc->Eval("3 4 x");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortLines);

}  // namespace

BENCHMARK_MAIN();
