// The number grammar of input tokens and the printed forms of a double.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

/// Appends the result form: the shortest decimal that reads back to the same
/// double, in exponent form when the decimal exponent is below -4 or at least
/// 6; "NaN", "+Inf", "-Inf" for the special values.
void AppendResult(std::string* out, double value);
/// Room that WriteResult needs.
inline constexpr std::size_t kResultMax = 40;
/// Writes the result form at `out` and returns its end; for callers that
/// build a line in place. REQUIRES: room for kResultMax bytes.
char* WriteResult(char* out, double value);

/// Appends the value with exactly `decimals` digits after the point, never in
/// exponent form, rounded half to even on the exact binary value; "NaN",
/// "+Inf", "-Inf" for the special values. Serves "%f" (6) and "%.2f" (2).
void AppendFixed(std::string* out, double value, int decimals);

/// Appends the value in exponent form with exactly `decimals` digits after
/// the point, as "1.235e+03" (at least two exponent digits), rounded half to
/// even on the exact binary value; "NaN", "+Inf", "-Inf" for the special values.
void AppendExponent(std::string* out, double value, int decimals);

/// Appends the value in engineering form: a mantissa from 1 to below 1000
/// with exactly `decimals` digits after the point and an exponent that is a
/// multiple of three, as "12.35e+03", rounded half to even on the exact
/// binary value; zero as "0.00e+00"; "NaN", "+Inf", "-Inf" for the special
/// values (number_eng.cc).
void AppendEngineering(std::string* out, double value, int decimals);

/// Appends a whole number of magnitude below 2^64 in base 2^`bits` (4, 3
/// or 1) with its prefix, as "0x1f", "0o17", "0b11111", a minus sign first
/// when the sign is set (as for -0); any other value in the result form.
void AppendInBase(std::string* out, double value, int bits);

/// How results and stack listings print: in the result form, with a fixed
/// number of decimals in the plain, exponent or engineering form, or whole
/// numbers in hexadecimal, octal or binary. The values themselves are never
/// rounded.
struct Display {
  enum Form : std::uint8_t {
    kShortest,
    kFixed,
    kExponent,
    kEngineering,
    kHex,
    kOctal,
    kBinary,
  };
  Form form = kShortest;
  int decimals = 0;
};

/// The most decimals a display mode may ask for.
inline constexpr int kMaxDecimals = 17;

/// Appends the value as `display` asks.
void AppendDisplayed(std::string* out, double value, Display display);

}  // namespace kalk
