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
    if (text::EqualsFolded(body, "inf") || text::EqualsFolded(body, "infinity")) {
      *value = negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
      return true;
    }
    if (!signed_ && text::EqualsFolded(body, "nan")) {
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

unsigned digitValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// Only these bytes start a number or, after a sign, its body: a digit, a
// point, the first letter of inf, infinity and nan.
bool startsNumber(char c) {
  return digitValue(c) <= 9 || c == '.' || c == '+' || c == '-' || (c | 0x20) == 'i' ||
         (c | 0x20) == 'n';
}

// Most bytes after a digit are no control character and no blank: one
// comparison tells them.
bool endsToken(const char* p, const char* end) {
  return p == end || (static_cast<unsigned char>(*p) <= ' ' && text::IsSeparator(*p));
}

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

// Digits are read eight bytes at a time, as one word whose first byte is
// the lowest, so that a run of up to seven digits takes no loop. The loads
// never reach past the text: fewer than eight bytes are put together from
// loads that overlap.
std::uint64_t fromLittleEndian(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

std::uint32_t fromLittleEndian(std::uint32_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

// The bytes from p on, at most eight and none from `end` on; zero bytes
// above them.
[[gnu::always_inline]] inline std::uint64_t loadUpToEight(const char* p, const char* end) {
  const auto n = static_cast<std::size_t>(end - p);
  if (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return fromLittleEndian(w);
  }
  if (n >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, end - 4, sizeof high);
    return fromLittleEndian(low) | std::uint64_t{fromLittleEndian(high)} << 8 * (n - 4);
  }
  if (n == 0) return 0;
  const auto byte = [](char c) { return std::uint64_t{static_cast<unsigned char>(c)}; };
  return byte(p[0]) | byte(p[n / 2]) << 8 * (n / 2) | byte(p[n - 1]) << 8 * (n - 1);
}

// How many bytes of the word, from its first on, are decimal digits: a
// digit's high half is 3 and stays so with 6 added. A byte's carry or
// borrow reaches only later bytes, which a byte that is no digit already
// ends.
int leadingDigits(std::uint64_t w) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t kThrees = 0x3030303030303030;
  const std::uint64_t other =
      ((w & kHigh) ^ kThrees) | (((w + 0x0606060606060606) & kHigh) ^ kThrees);
  return std::countr_zero(other) / 8;
}

// The value of the first n (1 to 8) bytes of the word, all digits: shifted
// up so that the bytes above become leading zeros, then pairs, and the
// pairs put together by two multiplications.
std::uint64_t digitsValue(std::uint64_t w, int n) {
  std::uint64_t d = (w - 0x3030303030303030) << 8 * (8 - n);
  d = d * 10 + (d >> 8);
  constexpr std::uint64_t kMask = 0x000000FF000000FF;
  return ((d & kMask) * 0x000F424000000064 + ((d >> 16) & kMask) * 0x0000271000000001) >> 32;
}

constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};

// Reads a run of decimal digits from p on into mantissa, which keeps its
// lowest 64 bits if the run is too long for it; returns how many.
[[gnu::always_inline]] inline std::size_t digitRun(const char*& p, const char* end,
                                                   std::uint64_t& mantissa) {
  std::size_t count = 0;
  for (;;) {
    const std::uint64_t w = loadUpToEight(p, end);
    const int n = leadingDigits(w);
    if (n == 0) return count;
    mantissa = mantissa * kPowersOfTen[n] + digitsValue(w, n);
    p += n;
    count += static_cast<std::size_t>(n);
    if (n < 8) return count;
  }
}

// The powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal of the grammar without underscores, from `begin` to `token_end`,
// that the fast path leaves to from_chars. Out of line, as the rest of the
// rare work, so that scanDecimal's common path calls nothing.
[[gnu::noinline]] Scanned convertDecimal(const char* begin, const char* token_end, const char* end,
                                         double* value) {
  const char* const body = begin + (*begin == '-' || *begin == '+' ? 1 : 0);
  double x;
  auto [ptr, ec] = std::from_chars(body, token_end, x, std::chars_format::general);
  // Out of range or, should from_chars read the grammar otherwise, not read
  // to the end: the whole grammar decides.
  if (ec != std::errc() || ptr != token_end) return scanToken(begin, body, end, value);
  *value = *begin == '-' ? -x : x;
  return {static_cast<std::size_t>(token_end - begin), true};
}

// Where scanDecimal takes up the pass: after the first digits, which were
// fewer than eight; or in a run of eight or more of the whole part or of
// the fraction, of which the first eight are read.
enum class Resume { kAfterWhole, kInWhole, kInFraction };

// ScanNumber's pass after the first digits of the token at `begin`, which
// stand before p (`digits` of them, whose value is `mantissa`): the rest
// of the digits, the point, the exponent and the token's end, then the
// value. Out of line, so that whole numbers and the cases before them take
// no saving of registers. The common form, kAfterWhole, reads a fraction
// of up to seven digits without a loop and makes only tail calls; at a run
// of eight it goes on in one of the forms that loop.
template <Resume kAt>
[[gnu::noinline]] Scanned scanDecimal(const char* begin, const char* p, const char* end,
                                      std::uint64_t mantissa, std::size_t digits, double* value) {
  if constexpr (kAt == Resume::kAfterWhole) {
    if (digits == 8) return scanDecimal<Resume::kInWhole>(begin, p, end, mantissa, 8, value);
  } else if constexpr (kAt == Resume::kInWhole) {
    digits += digitRun(p, end, mantissa);
  }
  std::int64_t power = 0;
  if constexpr (kAt == Resume::kInFraction) {
    const std::size_t fraction = 8 + digitRun(p, end, mantissa);
    digits += fraction - 8;
    power = -static_cast<std::int64_t>(fraction);
  } else if (p < end && *p == '.') {
    ++p;
    std::size_t fraction;
    if constexpr (kAt == Resume::kInWhole) {
      fraction = digitRun(p, end, mantissa);
    } else {
      const std::uint64_t w = loadUpToEight(p, end);
      fraction = static_cast<std::size_t>(leadingDigits(w));
      if (fraction > 0) {
        mantissa = mantissa * kPowersOfTen[fraction] + digitsValue(w, static_cast<int>(fraction));
        p += fraction;
      }
      if (fraction == 8) {
        return scanDecimal<Resume::kInFraction>(begin, p, end, mantissa, digits + 8, value);
      }
    }
    digits += fraction;
    power = -static_cast<std::int64_t>(fraction);
  }
  if (digits == 0) return scanToken(begin, p, end, value);
  if (p < end && (*p | 0x20) == 'e') {
    const char* q = p + 1;
    bool negative_exponent = false;
    if (q < end && (*q == '-' || *q == '+')) negative_exponent = *q++ == '-';
    const char* const first = q;
    std::int64_t e = 0;
    for (; q < end && digitValue(*q) <= 9; ++q) {
      if (e < kExponentCap) e = e * 10 + digitValue(*q);
    }
    if (q == first) return scanToken(begin, q, end, value);
    power += negative_exponent ? -e : e;
    p = q;
  }
  // Underscores, a second point, a letter: the whole grammar reads those.
  if (!endsToken(p, end)) return scanToken(begin, p, end, value);

  // Clinger's fast path: a mantissa that a double holds exactly, times or
  // over a power of ten that it holds exactly, is rounded once, correctly.
  // Both lie far inside the range of normal doubles, so that on x87 too,
  // with its precision set to double, the one rounding is the same. The
  // common form's mantissa, of at most fourteen digits, is always exact.
  const bool exact_mantissa =
      kAt == Resume::kAfterWhole || (digits <= 19 && mantissa <= std::uint64_t{1} << 53);
  if (!exact_mantissa || power < -22 || power > 22) return convertDecimal(begin, p, end, value);
  const auto m = static_cast<double>(mantissa);
  const double x = power < 0 ? m / kExactPowers[-power] : m * kExactPowers[power];
  *value = *begin == '-' ? -x : x;
  return {static_cast<std::size_t>(p - begin), true};
}

}  // namespace

Scanned ScanNumber(std::string_view text, double* value) {
  // Most tokens of piped input are numbers in plain decimal form, read in
  // one pass that checks the grammar and gathers the digits at once,
  // without first looking for the token's end: here a lone digit (two of
  // the three tokens of "3 4 x") and a whole number of up to seven digits,
  // the rest in scanDecimal.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (p == end) return {0, false};
  if (digitValue(*p) <= 9) {
    if (endsToken(p + 1, end)) {
      *value = digitValue(*p);
      return {1, true};
    }
  } else if (!startsNumber(*p)) {
    // A word: no number starts so. Or no token at all.
    if (text::IsSeparator(*p)) return {0, false};
    do {
      ++p;
    } while (!endsToken(p, end));
    return {static_cast<std::size_t>(p - begin), false};
  } else if (*p == '-' || *p == '+') {
    ++p;
  }
  const std::uint64_t w = loadUpToEight(p, end);
  const int n = leadingDigits(w);
  std::uint64_t mantissa = 0;
  if (n > 0) {
    mantissa = digitsValue(w, n);
    p += n;
    if (n < 8 && endsToken(p, end)) {
      const auto x = static_cast<double>(mantissa);
      *value = *begin == '-' ? -x : x;
      return {static_cast<std::size_t>(p - begin), true};
    }
  }
  return scanDecimal<Resume::kAfterWhole>(begin, p, end, mantissa, static_cast<std::size_t>(n),
                                          value);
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
