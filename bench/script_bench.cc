// Calls of script functions: the cost of one call of a one-value function,
// and of a whole-stack call per value passed, with and without a memory
// limit on the Lua state (every allocation is counted either way).
// Run: build/script_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interpreter.h"

namespace {

constexpr const char kScript[] =
    "function init() register('inc', 1, '') register('sum', -1, '') end\n"
    "function inc(x) return x + 1 end\n"
    "function sum(t) local s = 0 for i = 1, #t do s = s + t[i] end return s end\n";

struct Loaded {
  kalk::FuncRegistry registry;
  kalk::Interpreter interpreter;
  explicit Loaded(std::size_t limit) : interpreter(&registry, stdout, false, limit) {
    char path[] = "/tmp/kalk-script-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    if (write(fd, kScript, sizeof kScript - 1) != static_cast<ssize_t>(sizeof kScript - 1))
      std::abort();
    close(fd);
    std::string error;
    if (!interpreter.Load(path, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    unlink(path);
  }
};

// range(0): the memory limit in MiB, 0 for none.
std::size_t limitOf(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) << 20;
}

void BM_CallOneValue(benchmark::State& state) {
  Loaded lua(limitOf(state));
  const std::vector<double> x{1};
  for (auto _ : state) benchmark::DoNotOptimize(lua.interpreter.Call("inc", 1, x).value);
}
BENCHMARK(BM_CallOneValue)->Arg(0)->Arg(1024);

void BM_CallWholeStack(benchmark::State& state) {
  Loaded lua(limitOf(state));
  const std::vector<double> values(static_cast<std::size_t>(state.range(1)), 0.5);
  for (auto _ : state) benchmark::DoNotOptimize(lua.interpreter.Call("sum", -1, values).value);
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_CallWholeStack)
    ->Args({0, 1'000'000})
    ->Args({1024, 1'000'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
