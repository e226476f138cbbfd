// Fuzzes one Eval of an arbitrary line on a fresh calculator, its output
// captured in memory. "quit" and "exit" only end the line: ending the
// process is the caller's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc.h"
#include "fuzz/calc_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);

  kalkfuzz::WithCalc([&](kalk::Calc& calc) {
    calc.Eval(line);
    // What the line left behind must still be a working stack.
    calc.Eval("dump undo dump");
  });
  return 0;
}
