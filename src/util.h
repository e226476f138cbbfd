// Small helpers shared by the calculator.
#pragma once

#include <string>
#include <string_view>

#include "lineedit/text.h"

namespace kalk {

/// The value of a constant name ("Pi", "E", ...); NaN for an unknown name.
double const2num(std::string_view name);

}  // namespace kalk

namespace kalk {

/// Removes white space from both ends: tab, line feed, vertical tab, form
/// feed, carriage return, blank, and the Unicode white space characters
/// (no-break space, the U+2000 spaces, ideographic space, ...).
std::string_view TrimSpace(std::string_view text);

/// Appends `text` with backslash escapes for what a terminal would not show
/// as itself: control characters (\n, \t, \x1b, ...), bytes that are no
/// UTF-8 (\x9b), and invisible or text-moving code points (\u200b); when
/// `quote` is not 0, also for backslashes and `quote`.
void AppendEscaped(std::string* out, std::string_view text, char quote);

/// Whether `c` separates tokens: white space (tab, line feed, form feed,
/// carriage return, blank) but for the vertical tab, which does not.
inline bool IsSeparator(char c) { return c != '\v' && lineedit::IsSpace(c); }

}  // namespace kalk
