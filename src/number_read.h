// The number grammar of input tokens: the one reader of numbers.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalk {

/// What ScanNumber found at the start of a text.
struct Scanned {
  std::size_t length = 0;  ///< the token's bytes: up to the first separator or the end
  bool number = false;     ///< whether the whole token is a number
};

/// The one reader of numbers. Reads the token at the start of `text`, which
/// ends at the first separator (text::IsSeparator) or at the end of `text`, and,
/// when the whole token is a number, stores its value in *value (else leaves
/// it alone). Numbers are the decimal form, the hexadecimal float form with
/// its binary exponent, the whole-number literals "0x", "0o" and "0b" (read
/// exactly or not at all), with underscores between digits, and the words
/// inf, infinity (signed) and nan (unsigned), in any case. A value too large
/// for a double is no number; one too small becomes zero or a subnormal.
Scanned ScanNumber(std::string_view text, double* value);
/// Whether the whole of `token` is a number (ScanNumber), and its value.
bool ParseNumber(std::string_view token, double* value);
/// Whether `token` has the form of a whole-number literal ("0x", "0o" or
/// "0b" and digits, after an optional sign) whose value a double cannot hold
/// exactly: ScanNumber refuses those rather than round them.
bool IsInexactWholeLiteral(std::string_view token);

}  // namespace kalk
