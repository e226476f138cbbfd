// The level words on a deep stack: "N roll" moves N values where "N pick"
// copies one, and must stay linear, so that rolling the bottom of a stack
// of a million values costs about as much as filling it did.
// Run: build/stack_words_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "calc.h"

namespace {

std::FILE* devnull() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

const std::string& integers(std::size_t n) {
  static std::string line;
  static std::size_t made = 0;
  if (made != n) {
    line.clear();
    for (std::size_t i = 1; i <= n; ++i) {
      line += std::to_string(i);
      line.push_back(' ');
    }
    made = n;
  }
  return line;
}

// A line of n numbers, then `word` with N = n, the bottom of the stack:
// what a user who pipes in n values and then reaches down pays.
void wholeRun(benchmark::State& state, const char* word) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string& line = integers(n);
  const std::string reach = std::to_string(n) + " " + word;
  for (auto _ : state) {
    auto calc = kalk::NewCalc(devnull());
    calc->Eval(line);
    calc->Eval(reach);
    benchmark::DoNotOptimize(calc->stack.Last());
  }
  state.SetComplexityN(state.range(0));
}

void BM_FillThenRoll(benchmark::State& state) { wholeRun(state, "roll"); }
void BM_FillThenPick(benchmark::State& state) { wholeRun(state, "pick"); }
void BM_FillThenRolld(benchmark::State& state) { wholeRun(state, "rolld"); }
BENCHMARK(BM_FillThenRoll)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_FillThenPick)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillThenRolld)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The word alone, the filling left out of the time.
void wordAlone(benchmark::State& state, const char* word) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string& line = integers(n);
  const std::string reach = std::to_string(n) + " " + word;
  for (auto _ : state) {
    state.PauseTiming();
    auto calc = kalk::NewCalc(devnull());
    calc->Eval(line);
    state.ResumeTiming();
    calc->Eval(reach);
    benchmark::DoNotOptimize(calc->stack.Last());
    state.PauseTiming();
    calc.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RollAlone(benchmark::State& state) { wordAlone(state, "roll"); }
void BM_PickAlone(benchmark::State& state) { wordAlone(state, "pick"); }
BENCHMARK(BM_RollAlone)
    ->Arg(250000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// A few iterations: the filling between them is paused but still takes its time.
BENCHMARK(BM_PickAlone)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
