// The number grammar of input tokens and the three printed forms of a double.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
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
/// Room that WriteResult needs.
inline constexpr std::size_t kResultMax = 40;
/// Writes the result form at `out` and returns its end; for callers that
/// build a line in place. REQUIRES: room for kResultMax bytes.
char* WriteResult(char* out, double value);
std::string FormatResult(double value);

/// Appends the value with exactly `decimals` digits after the point, never in
/// exponent form, rounded half to even on the exact binary value; "NaN",
/// "+Inf", "-Inf" for the special values. Serves "%f" (6) and "%.2f" (2).
void AppendFixed(std::string* out, double value, int decimals);
std::string FormatFixed(double value, int decimals);

/// Appends the value in exponent form with exactly `decimals` digits after
/// the point, as "1.235e+03" (at least two exponent digits), rounded half to
/// even on the exact binary value; "NaN", "+Inf", "-Inf" for the special values.
void AppendExponent(std::string* out, double value, int decimals);

/// How results and stack listings print: in the result form, or with a
/// fixed number of decimals in the plain form or the exponent form. The
/// values themselves are never rounded.
struct Display {
  enum Form : std::uint8_t { kShortest, kFixed, kExponent };
  Form form = kShortest;
  int decimals = 0;
};

/// The most decimals a display mode may ask for.
inline constexpr int kMaxDecimals = 17;

/// Appends the value as `display` asks.
inline void AppendDisplayed(std::string* out, double value, Display display) {
  switch (display.form) {
    case Display::kShortest: AppendResult(out, value); return;
    case Display::kFixed: AppendFixed(out, value, display.decimals); return;
    case Display::kExponent: AppendExponent(out, value, display.decimals); return;
  }
}

}  // namespace kalk
