// The number grammar of input tokens and the three printed forms of a double.
// Pure functions; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kalk {

/// Reads a whole token as a number. Accepts decimal and hexadecimal (with a
/// required binary exponent) forms, underscores between digits, and the words
/// inf, infinity (signed) and nan (unsigned), in any case. Returns false when
/// the token is not a number, also when its value is too large for a double;
/// a value too small becomes zero or a subnormal and counts as a number.
bool ParseNumber(std::string_view token, double* value);

/// Appends the result form: the shortest decimal that reads back to the same
/// double, in exponent form when the decimal exponent is below -4 or at least
/// 6; "NaN", "+Inf", "-Inf" for the special values.
void AppendResult(std::string* out, double value);
std::string FormatResult(double value);

/// Appends the value with exactly `decimals` digits after the point, never in
/// exponent form, rounded half to even on the exact binary value; "NaN",
/// "+Inf", "-Inf" for the special values. Serves "%f" (6) and "%.2f" (2).
void AppendFixed(std::string* out, double value, int decimals);
std::string FormatFixed(double value, int decimals);

}  // namespace kalk
