// A fresh calculator whose output goes to memory, for the targets that
// drive Eval: `run` gets the calculator, and when it is gone the output
// must end with a line feed, since every message, result and listing is a
// whole line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "calc.h"

namespace kalkfuzz {

template <class Run>
void WithCalc(Run&& run) {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  if (out == nullptr) std::abort();
  {
    std::unique_ptr<kalk::Calc> calc = kalk::NewCalc(out);
    run(*calc);
  }
  std::fclose(out);
  if (length > 0 && buffer[length - 1] != '\n') {
    std::fprintf(stderr, "output does not end with a line feed\n");
    std::abort();
  }
  std::free(buffer);
}

}  // namespace kalkfuzz
