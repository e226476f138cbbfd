// Small helpers shared by the calculator.
#pragma once

#include <string_view>

namespace kalk {

/// The value of a constant name ("Pi", "E", ...); NaN for an unknown name.
double const2num(std::string_view name);

}  // namespace kalk

namespace kalk {

/// Removes white space from both ends: tab, line feed, vertical tab, form
/// feed, carriage return, blank, and the Unicode white space characters
/// (no-break space, the U+2000 spaces, ideographic space, ...).
std::string_view TrimSpace(std::string_view text);

/// Whether `c` separates tokens: tab, line feed, form feed, carriage return
/// or blank. A vertical tab does not.
inline bool IsSeparator(char c) {
  constexpr unsigned long long kSeparators =
      1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r' | 1ull << '\f';
  auto u = static_cast<unsigned char>(c);
  return u <= ' ' && (kSeparators >> u & 1) != 0;
}

}  // namespace kalk
