// The history file's share of an interactive start: opening and loading it,
// with the rewrite that a file over the limit gets, whole and up to the
// first prompt. Compare a huge file (10^7 lines, about 150 MB, left by an
// older build) with an empty one.
// Run: build/history_bench [--benchmark_filter=...]
// The files live in $TMPDIR (or /tmp); the huge one is made once per run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lineedit/history.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLimit = 500;

class Scratch {
 public:
  Scratch() {
    std::string templ = (fs::temp_directory_path() / "kalk-history-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
  }
  ~Scratch() { fs::remove_all(dir_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

Scratch& scratch() {
  static Scratch dir;
  return dir;
}

// A file of `lines` calculations, made once and kept for the run.
const std::string& source(std::size_t lines) {
  static std::string paths[2];
  std::string& path = paths[lines == 0 ? 0 : 1];
  if (path.empty()) {
    path = scratch() / (lines == 0 ? "empty" : "huge");
    std::ofstream out(path, std::ios::binary);
    std::string block;
    for (std::size_t i = 0; i < lines; ++i) {
      block += std::to_string(i) + " 1.25 *\n";
      if (block.size() > (1 << 20)) {
        out << block;
        block.clear();
      }
    }
    out << block;
  }
  return path;
}

// Each start gets a fresh name for the source file (a hard link, so nothing
// is copied), since the rewrite replaces what it opened with 500 lines.
void BM_OpenHistory(benchmark::State& state) {
  const std::size_t lines = static_cast<std::size_t>(state.range(0));
  const std::string& from = source(lines);
  const std::string path = scratch() / "history";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    fs::create_hard_link(from, path);
    state.ResumeTiming();
    lineedit::History history(kLimit);
    lineedit::HistoryFile file;
    file.Open(path, kLimit, &history);
    file.Close();
    benchmark::DoNotOptimize(history.size());
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(from)) / 1e6;
}
BENCHMARK(BM_OpenHistory)->Arg(0)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// What stands before the first prompt: Open alone, on a file with blocks of
// its own (a copy, not a link), so that the rewrite really drops the last
// name of the huge file and the kernel has its blocks to free. Close, which
// waits for whatever Open left to finish, is timed apart.
void BM_FirstPrompt(benchmark::State& state) {
  const std::size_t lines = static_cast<std::size_t>(state.range(0));
  const std::string& from = source(lines);
  const std::string path = scratch() / "history";
  double close_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    fs::copy_file(from, path);
    ::sync();
    state.ResumeTiming();
    lineedit::History history(kLimit);
    lineedit::HistoryFile file;
    file.Open(path, kLimit, &history);
    benchmark::DoNotOptimize(history.size());
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    file.Close();
    close_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["close_ms"] = close_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstPrompt)->Arg(0)->Arg(10'000'000)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
