// Fuzzes memory that runs out: lines evaluated on a fresh calculator whose
// Nth allocation fails, N from the input's first two bytes. No exception
// may leave Eval, what is left must still be a working calculator, and the
// sanitizers see to it that nothing leaks or is used after it is freed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calc.h"
#include "fuzz/calc_output.h"
#include "tests/support/failing_allocator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const long fail_at = 1 + (data[0] | (data[1] << 8));
  std::string_view lines(reinterpret_cast<const char*>(data) + 2, size - 2);

  kalkfuzz::WithCalc([&](kalk::Calc& calc) {
    kalktest::FailAllocation(fail_at);
    try {
      while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        calc.Eval(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
      }
    } catch (...) {
      std::fprintf(stderr, "an exception left Eval\n");
      std::abort();
    }
    kalktest::FailAllocation(0);
    // What the failure left behind must still work.
    calc.Eval("dump undo dump history 1 2 +");
  });
  return 0;
}
