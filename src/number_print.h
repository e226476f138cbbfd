// The printed forms of a double: the result form, the fixed, exponent,
// engineering and significant-digit forms of the display modes, and whole
// numbers in bases.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalk {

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
/// values.
void AppendEngineering(std::string* out, double value, int decimals);

/// The largest number of significant digits that AppendSignificant gives:
/// enough to tell every double from its neighbours.
inline constexpr int kMaxSignificant = 17;

/// Appends the value rounded to `digits` significant digits (1 to
/// kMaxSignificant; others are brought into that range), rounded half to
/// even on the exact binary value, as C's "%.Ng" writes it: trailing zeros
/// dropped, in plain form while the rounded value's decimal exponent is
/// from -4 to digits - 1, else in exponent form as the result form writes
/// it ("1e+20", "6.67e-05"); "NaN", "+Inf", "-Inf" for the special values.
void AppendSignificant(std::string* out, double value, int digits);

/// Appends a whole number of magnitude below 2^64 in base 2^`bits` (4, 3
/// or 1) with its prefix, as "0x1f", "0o17", "0b11111", a minus sign first
/// when the sign is set (as for -0); any other value in the result form.
void AppendInBase(std::string* out, double value, int bits);

/// How results and stack listings print: in the result form, with a fixed
/// number of decimals in the plain, exponent or engineering form, to a
/// number of significant digits, or whole numbers in hexadecimal, octal or
/// binary. The values themselves are never rounded.
struct Display {
  enum Form : std::uint8_t {
    kShortest,
    kFixed,
    kExponent,
    kEngineering,
    kHex,
    kOctal,
    kBinary,
    kSignificant,  ///< `decimals` counts the significant digits
  };
  Form form = kShortest;
  int decimals = 0;

  bool operator==(const Display&) const = default;
};

/// The most decimals a display mode may ask for.
inline constexpr int kMaxDecimals = 17;

/// Appends the value as `display` asks.
void AppendDisplayed(std::string* out, double value, Display display);

}  // namespace kalk
