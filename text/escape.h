// The escaping of text that a message quotes, so that bytes from outside
// show as what they are instead of acting on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

/// Appends `text` with backslash escapes for what a terminal would not show
/// as itself: control characters (\n, \t, \x1b, ...), bytes that are no
/// UTF-8 (\x9b), and invisible or text-moving code points (\u200b); when
/// `quote` is not 0, also for backslashes and `quote`.
void AppendEscaped(std::string* out, std::string_view text, char quote);

/// How much of one text from outside a message quotes (a word, a token, a
/// name), in bytes: a longer one shows its start and "...".
inline constexpr std::size_t kQuotedMax = 64;
/// How much of a whole message is shown, in bytes, before "...".
inline constexpr std::size_t kMessageMax = 2048;

/// The one safe form of a text from outside (an option word, a path, a
/// token, a script's or a register's name, a Lua error text) on its way to
/// a terminal or standard error: escaped as AppendEscaped does without a
/// quote, and when longer than `max` bytes cut at the end of a character
/// with "..." after it. With `lines`, line feeds and tabs stay as they are,
/// for a text of several lines such as a traceback. Escaping an escaped
/// text again changes nothing.
void AppendShown(std::string* out, std::string_view text, std::size_t max, bool lines = false);
std::string Shown(std::string_view text, std::size_t max, bool lines = false);
/// The start of `text` that AppendShown shows, before it escapes it: all of
/// it up to `max` bytes; else as much as ends a character within `max` less
/// the room of the "..." that follows.
std::string_view ShownPart(std::string_view text, std::size_t max);

}  // namespace text
