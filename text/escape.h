// The escaping of text that a message quotes, so that bytes from outside
// show as what they are instead of acting on the terminal.
#pragma once

#include <string>
#include <string_view>

namespace text {

/// Appends `text` with backslash escapes for what a terminal would not show
/// as itself: control characters (\n, \t, \x1b, ...), bytes that are no
/// UTF-8 (\x9b), and invisible or text-moving code points (\u200b); when
/// `quote` is not 0, also for backslashes and `quote`.
void AppendEscaped(std::string* out, std::string_view text, char quote);

}  // namespace text
