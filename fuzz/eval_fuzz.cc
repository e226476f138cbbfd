// Fuzzes one Eval of an arbitrary line on a fresh calculator, its output
// captured in memory. "quit" and "exit" only end the line: ending the
// process is the caller's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);

  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  if (out == nullptr) std::abort();
  {
    std::unique_ptr<kalk::Calc> calc = kalk::NewCalc(out);
    calc->Eval(line);
    // What the line left behind must still be a working stack.
    calc->Eval("dump undo dump");
  }
  std::fclose(out);
  // Every message, result and listing is a whole line.
  if (length > 0 && buffer[length - 1] != '\n') {
    std::fprintf(stderr, "output does not end with a line feed\n");
    std::abort();
  }
  std::free(buffer);
  return 0;
}
