// The printed forms of a double as whole strings, for tests and fuzz
// targets. Pure.
#pragma once

#include <string>

#include "number_print.h"

namespace kalk {

inline std::string FormatResult(double value) {
  std::string s;
  AppendResult(&s, value);
  return s;
}

inline std::string FormatFixed(double value, int decimals) {
  std::string s;
  AppendFixed(&s, value, decimals);
  return s;
}

}  // namespace kalk
