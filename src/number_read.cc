// The number grammar of input tokens, with the fast cases of the common
// forms inside ScanNumber.
#include "number_read.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "text.h"

namespace kalk {

namespace {

bool isDecDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) {
  return isDecDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Compares with a lower-case ASCII word, ignoring case.
bool equalsWord(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Run {
  std::size_t digits = 0;
  std::size_t first_nonzero = kNone;  // index among the run's digits
};

// Reads digits from s[*pos] on, each underscore standing between two of
// them; *pos ends after the run.
template <bool (*IsDigit)(char)>
Run digitRun(std::string_view s, std::size_t* pos, bool* underscores) {
  Run run;
  std::size_t i = *pos;
  while (i < s.size()) {
    char c = s[i];
    if (IsDigit(c)) {
      if (c != '0' && run.first_nonzero == kNone) run.first_nonzero = run.digits;
      ++run.digits;
      ++i;
    } else if (c == '_' && run.digits > 0 && i + 1 < s.size() && IsDigit(s[i + 1])) {
      *underscores = true;
      ++i;
    } else {
      break;
    }
  }
  *pos = i;
  return run;
}

// Large enough for any exponent that matters; keeps the sums below from
// overflowing, however many digits the exponent has.
constexpr std::int64_t kExponentCap = 1'000'000'000'000;

// Reads an optional sign and a run of decimal digits; false when no digit.
bool exponent(std::string_view s, std::size_t* pos, bool* underscores, std::int64_t* value) {
  std::size_t i = *pos;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t start = i;
  if (digitRun<isDecDigit>(s, &i, underscores).digits == 0) return false;
  std::int64_t e = 0;
  for (std::size_t k = start; k < i && e < kExponentCap; ++k) {
    if (s[k] != '_') e = e * 10 + (s[k] - '0');
  }
  if (e > kExponentCap) e = kExponentCap;
  *value = negative ? -e : e;
  *pos = i;
  return true;
}

// Reads digits with at most one point among them; false without any digit.
// *lead is where the first nonzero digit stands, counted in digits: 0 for the
// one just before the point, negative after it; *nonzero is false for zero.
template <bool (*IsDigit)(char)>
bool mantissa(std::string_view s, std::size_t* pos, bool* underscores, bool* nonzero,
              std::int64_t* lead) {
  Run whole = digitRun<IsDigit>(s, pos, underscores);
  Run fraction;
  if (*pos < s.size() && s[*pos] == '.') {
    ++*pos;
    fraction = digitRun<IsDigit>(s, pos, underscores);
  }
  *nonzero = true;
  if (whole.first_nonzero != kNone) {
    *lead = static_cast<std::int64_t>(whole.digits - 1 - whole.first_nonzero);
  } else if (fraction.first_nonzero != kNone) {
    *lead = -1 - static_cast<std::int64_t>(fraction.first_nonzero);
  } else {
    *nonzero = false;
  }
  return whole.digits + fraction.digits > 0;
}

// The underscore-free copy of a token lives on the stack unless the token is
// long.
class Digits {
 public:
  Digits(std::string_view s, bool underscores) {
    if (!underscores) {
      view_ = s;
      return;
    }
    char* out = buf_;
    if (s.size() > sizeof buf_) {
      long_.resize(s.size());
      out = long_.data();
    }
    char* p = out;
    for (char c : s) {
      if (c != '_') *p++ = c;
    }
    view_ = std::string_view(out, static_cast<std::size_t>(p - out));
  }
  Digits(const Digits&) = delete;
  Digits& operator=(const Digits&) = delete;

  const char* begin() const { return view_.data(); }
  const char* end() const { return view_.data() + view_.size(); }

 private:
  char buf_[128];
  std::string long_;
  std::string_view view_;
};

// Converts the unsigned body of a token that passed the grammar check.
// `magnitude` estimates its power of ten (decimal) or of two (hexadecimal);
// it only has to tell "far too large" from "far too small".
bool convert(std::string_view body, bool underscores, std::chars_format format, bool nonzero,
             std::int64_t magnitude, bool negative, double* value) {
  Digits digits(body, underscores);
  double v = 0;
  auto [ptr, ec] = std::from_chars(digits.begin(), digits.end(), v, format);
  if (ec == std::errc::result_out_of_range) {
    // from_chars says this both for overflow and for a value that rounds to
    // zero; either one lies hundreds of powers away from 1.
    if (nonzero && magnitude > 0) return false;
    v = 0;
  } else if (ec != std::errc() || ptr != digits.end()) {
    return false;
  }
  *value = negative ? -v : v;
  return true;
}

bool parseDecimal(std::string_view s, bool negative, double* value) {
  bool underscores = false;
  bool nonzero = false;
  std::int64_t lead = 0;
  std::size_t pos = 0;
  if (!mantissa<isDecDigit>(s, &pos, &underscores, &nonzero, &lead)) return false;
  std::int64_t power = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (!exponent(s, &pos, &underscores, &power)) return false;
  }
  if (pos != s.size()) return false;
  return convert(s, underscores, std::chars_format::general, nonzero, lead + power, negative,
                 value);
}

// s follows the "0x" prefix.
bool parseHex(std::string_view s, bool negative, double* value) {
  bool underscores = false;
  bool nonzero = false;
  std::int64_t lead = 0;
  std::size_t pos = 0;
  if (s.size() >= 2 && s[0] == '_' && isHexDigit(s[1])) {
    underscores = true;
    pos = 1;
  }
  if (!mantissa<isHexDigit>(s, &pos, &underscores, &nonzero, &lead)) return false;
  if (pos == s.size() || (s[pos] != 'p' && s[pos] != 'P')) return false;
  ++pos;
  std::int64_t power = 0;
  if (!exponent(s, &pos, &underscores, &power) || pos != s.size()) return false;
  return convert(s, underscores, std::chars_format::hex, nonzero, 4 * lead + power, negative,
                 value);
}

// A whole-number literal after its prefix "0x", "0o" or "0b": digits of
// base 2^bits, each underscore between two of them or right after the
// prefix. Its value is exact or refused, never rounded: a double holds it
// when its set bits span at most 53 places and the highest is below 2^1024.
enum class Whole { kNotOne, kExact, kInexact };

Whole wholeLiteral(std::string_view s, int bits, bool negative, double* value) {
  const unsigned base = 1u << bits;
  auto digitOf = [base](char c) {
    const unsigned u = static_cast<unsigned char>(c);
    const unsigned letter = (u | 0x20) - 'a';  // wraps around below 'a'
    const unsigned d = u - '0' <= 9 ? u - '0' : letter < 6 ? letter + 10 : 99;
    return d < base ? d : 99;
  };
  std::size_t digits = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (digitOf(s[i]) != 99) {
      ++digits;
    } else if (s[i] != '_' || i + 1 == s.size() || digitOf(s[i + 1]) == 99) {
      return Whole::kNotOne;
    }
  }
  if (digits == 0) return Whole::kNotOne;
  // Bit places counted from the last digit's lowest bit.
  std::int64_t place = static_cast<std::int64_t>(digits) * bits;
  std::int64_t high = -1;
  std::int64_t low = 0;
  for (char c : s) {
    if (c == '_') continue;
    place -= bits;
    if (const unsigned d = digitOf(c); d != 0) {
      if (high < 0) high = place + std::bit_width(d) - 1;
      low = place + std::countr_zero(d);
    }
  }
  if (high >= 1024 || high - low >= 53) return Whole::kInexact;
  double v = 0;
  place = static_cast<std::int64_t>(digits) * bits;
  for (char c : s) {
    if (c == '_') continue;
    place -= bits;
    // Every partial sum lies within the 53 places: exact.
    if (const unsigned d = digitOf(c); d != 0) v += std::ldexp(d, static_cast<int>(place));
  }
  *value = negative ? -v : v;
  return Whole::kExact;
}

// The bits per digit of a whole-number literal's prefix at the start of
// `body`, or 0.
int wholePrefix(std::string_view body) {
  if (body.size() < 3 || body[0] != '0') return 0;
  switch (body[1]) {
    case 'x':
    case 'X': return 4;
    case 'o':
    case 'O': return 3;
    case 'b':
    case 'B': return 1;
    default: return 0;
  }
}

// The forms that the fast cases of ScanNumber leave: underscores,
// hexadecimal floats, whole-number literals, the words, values out of
// range, and everything that is no number at all. `token` is a whole token.
bool parseToken(std::string_view token, double* value) {
  if (token.empty()) return false;
  bool signed_ = token[0] == '+' || token[0] == '-';
  bool negative = token[0] == '-';
  std::string_view body = token.substr(signed_ ? 1 : 0);
  if (body.empty()) return false;

  char first = body[0];
  if (first == 'i' || first == 'I' || first == 'n' || first == 'N') {
    if (equalsWord(body, "inf") || equalsWord(body, "infinity")) {
      *value = negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
      return true;
    }
    if (!signed_ && equalsWord(body, "nan")) {
      *value = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return false;
  }
  if (const int bits = wholePrefix(body)) {
    // A hexadecimal float keeps its meaning; without its exponent the
    // digits are a whole number.
    if (bits == 4 && parseHex(body.substr(2), negative, value)) return true;
    return wholeLiteral(body.substr(2), bits, negative, value) == Whole::kExact;
  }
  return parseDecimal(body, negative, value);
}

// If the four bytes at p are all decimal digits, appends them to *v and
// returns true. Four at a time where the byte order allows: each byte's
// high half is 3 and stays so with 6 added only for '0' to '9'; then pairs,
// then the four.
bool addFourDigits(const char* p, std::uint64_t* v) {
  if constexpr (std::endian::native != std::endian::little) return false;
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  if (((w & 0xF0F0F0F0) | (((w + 0x06060606) & 0xF0F0F0F0) >> 4)) != 0x33333333) return false;
  std::uint32_t d = w - 0x30303030;
  d = d * 10 + (d >> 8);
  *v = *v * 10000 + (d & 0xFF) * 100 + ((d >> 16) & 0xFF);
  return true;
}

unsigned digitValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// Only these bytes start a number or, after a sign, its body: a digit, a
// point, the first letter of inf, infinity and nan.
bool startsNumber(char c) {
  return digitValue(c) <= 9 || c == '.' || c == '+' || c == '-' || (c | 0x20) == 'i' ||
         (c | 0x20) == 'n';
}

bool endsToken(const char* p, const char* end) { return p == end || text::IsSeparator(*p); }

// The token at `begin` up to its end, read by the whole grammar: the forms
// that the fast cases leave, and whatever is no number at all.
[[gnu::noinline]] Scanned scanToken(const char* begin, const char* from, const char* end,
                                    double* value) {
  while (!endsToken(from, end)) ++from;
  const std::string_view token(begin, static_cast<std::size_t>(from - begin));
  double x;
  if (!parseToken(token, &x)) return {token.size(), false};
  *value = x;
  return {token.size(), true};
}

// ScanNumber's third fast case: `body`, after the sign, starts with a digit
// or a point. Whatever from_chars reads from there is digits, at most one
// point and an exponent: a form of the grammar, converted by the very call
// that parseToken would make. Out of line, so that the first two cases
// take no saving of registers. Without the stack protector's check, which
// guards nothing here: the one local that lives in memory is the double
// that from_chars writes.
[[gnu::noinline, gnu::no_stack_protector]] Scanned scanDecimal(const char* begin, const char* body,
                                                               const char* end, bool negative,
                                                               double* value) {
  double x;
  auto [ptr, ec] = std::from_chars(body, end, x, std::chars_format::general);
  if (ec != std::errc() || !endsToken(ptr, end)) return scanToken(begin, body, end, value);
  *value = negative ? -x : x;
  return {static_cast<std::size_t>(ptr - begin), true};
}

}  // namespace

Scanned ScanNumber(std::string_view text, double* value) {
  // Most tokens of piped input are numbers of two forms, read here without
  // first looking for the token's end: a lone digit (two of the three
  // tokens of "3 4 x") and a plain integer of up to 15 digits, which a
  // double holds exactly, read four digits at a time. Then scanDecimal.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (p == end) return {0, false};
  if (digitValue(*p) <= 9 && endsToken(p + 1, end)) {
    *value = digitValue(*p);
    return {1, true};
  }
  if (!startsNumber(*p)) {
    // A word: no number starts so. Or no token at all.
    if (text::IsSeparator(*p)) return {0, false};
    do {
      ++p;
    } while (!endsToken(p, end));
    return {static_cast<std::size_t>(p - begin), false};
  }
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const body = p;
  std::uint64_t v = 0;
  while (end - p >= 4 && p - body <= 12 && addFourDigits(p, &v)) p += 4;
  for (; p < end && p - body < 16 && digitValue(*p) <= 9; ++p) v = v * 10 + digitValue(*p);
  if (p > body && p - body <= 15 && endsToken(p, end)) {
    const auto x = static_cast<double>(v);
    *value = negative ? -x : x;
    return {static_cast<std::size_t>(p - begin), true};
  }
  if (p > body || (p < end && *p == '.')) return scanDecimal(begin, body, end, negative, value);
  return scanToken(begin, p, end, value);
}

bool IsInexactWholeLiteral(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  const int bits = wholePrefix(token);
  double ignored;
  return bits != 0 && wholeLiteral(token.substr(2), bits, false, &ignored) == Whole::kInexact;
}

bool ParseNumber(std::string_view token, double* value) {
  double x;
  const Scanned scanned = ScanNumber(token, &x);
  if (!scanned.number || scanned.length != token.size()) return false;
  *value = x;
  return true;
}

}  // namespace kalk
