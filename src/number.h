// The number grammar of input tokens and the three printed forms of a double.
// Pure functions; safe to call from any thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kalk {

/// Reads a whole token as a number. Accepts decimal and hexadecimal (with a
/// required binary exponent) forms, underscores between digits, and the words
/// inf, infinity (signed) and nan (unsigned), in any case. Returns false when
/// the token is not a number, also when its value is too large for a double;
/// a value too small becomes zero or a subnormal and counts as a number.
inline bool ParseNumber(std::string_view token, double* value);
/// ParseNumber for every form but the plain integers, which ParseNumber
/// reads itself, inline: they are the commonest numbers of piped input.
bool ParseNumberGeneral(std::string_view token, double* value);

/// Reads the commonest numbers at the start of `text` without knowing where
/// their token ends: a plain integer of up to 15 digits, or digits with a
/// point or an exponent as from_chars reads them, either with a sign.
/// Returns how many bytes it read and sets *value, or returns 0 for any
/// other start. Whatever it reads is a token that ParseNumber reads to the
/// same value, so a caller whose token ends right there has its number.
inline std::size_t ReadLeadingNumber(std::string_view text, double* value);
/// The decimal part of ReadLeadingNumber: from_chars from `body` on.
std::size_t ReadLeadingDecimal(std::string_view text, std::size_t body, bool negative,
                               double* value);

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

/// Appends the value in engineering form: a mantissa from 1 to below 1000
/// with exactly `decimals` digits after the point and an exponent that is a
/// multiple of three, as "12.35e+03", rounded half to even on the exact
/// binary value; zero as "0.00e+00"; "NaN", "+Inf", "-Inf" for the special
/// values (number_eng.cc).
void AppendEngineering(std::string* out, double value, int decimals);

/// How results and stack listings print: in the result form, or with a
/// fixed number of decimals in the plain form or the exponent form. The
/// values themselves are never rounded.
struct Display {
  enum Form : std::uint8_t { kShortest, kFixed, kExponent, kEngineering };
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
    case Display::kEngineering: AppendEngineering(out, value, display.decimals); return;
  }
}

/// If the four bytes at p are all decimal digits, appends them to *v and
/// returns true. Four at a time where the byte order allows: each byte's
/// high half is 3 and stays so with 6 added only for '0' to '9'; then pairs,
/// then the four.
inline bool AddFourDigits(const char* p, std::uint64_t* v) {
  if constexpr (std::endian::native != std::endian::little) return false;
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  if (((w & 0xF0F0F0F0) | (((w + 0x06060606) & 0xF0F0F0F0) >> 4)) != 0x33333333) return false;
  std::uint32_t d = w - 0x30303030;
  d = d * 10 + (d >> 8);
  *v = *v * 10000 + (d & 0xFF) * 100 + ((d >> 16) & 0xFF);
  return true;
}

inline bool ParseNumber(std::string_view token, double* value) {
  // Plain integers of up to 15 digits are exact in a double: the common case
  // of piped input skips everything else.
  {
    const char* p = token.data();
    std::size_t n = token.size();
    bool negative = false;
    if (n > 0 && (*p == '-' || *p == '+')) {
      negative = *p == '-';
      ++p;
      --n;
    }
    if (n - 1 < 15) {  // 1 to 15 characters
      std::uint64_t v = 0;
      std::size_t i = 0;
      while (i + 4 <= n && AddFourDigits(p + i, &v)) i += 4;
      for (; i < n; ++i) {
        auto digit = static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
        if (digit > 9) break;
        v = v * 10 + digit;
      }
      if (i == n) {
        double x = static_cast<double>(v);
        *value = negative ? -x : x;
        return true;
      }
    }
  }
  return ParseNumberGeneral(token, value);
}

inline std::size_t ReadLeadingNumber(std::string_view text, double* value) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const body = p;
  std::uint64_t v = 0;
  while (end - p >= 4 && p - body <= 12 && AddFourDigits(p, &v)) p += 4;
  for (; p < end && p - body < 16; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  // A plain integer, unless more digits, a point or an exponent follow.
  if (p > body && (p == end || (p - body <= 15 && *p != '.' && (*p | 0x20) != 'e' &&
                                static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0' > 9))) {
    const double x = static_cast<double>(v);
    *value = negative ? -x : x;
    return static_cast<std::size_t>(p - begin);
  }
  if (p == body && (p == end || *p != '.')) return 0;
  return ReadLeadingDecimal(text, static_cast<std::size_t>(body - begin), negative, value);
}

}  // namespace kalk
