// The printed forms of a double. Every form with a given number of digits
// takes them from std::to_chars, which rounds the exact binary value half to
// even; the forms only place the digits.
#include "number_print.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace kalk {

namespace {

// Writes the digits of a whole number from 1 to 10^6 - 1 and returns their
// end: the last digits first, two at a time, into their places.
char* writeWhole(char* p, std::uint32_t u) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const int n = u < 100 ? (u < 10 ? 1 : 2) : u < 10000 ? (u < 1000 ? 3 : 4) : (u < 100000 ? 5 : 6);
  char* const end = p + n;
  char* q = end;
  for (; u >= 100; u /= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (u % 100), 2);
  }
  if (u >= 10) {
    std::memcpy(q - 2, kPairs + 2 * u, 2);
  } else {
    q[-1] = static_cast<char>('0' + u);
  }
  return end;
}

// Returns the text of NaN or an infinity, null for a finite value.
const char* specialText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return nullptr;
}

// The exponent of to_chars's scientific form, which follows its 'e'.
int exponentAfter(const char* e, const char* end) {
  const bool negative = e[1] == '-';
  int x = 0;
  for (const char* q = e + 2; q < end; ++q) x = x * 10 + (*q - '0');
  return negative ? -x : x;
}

// Writes the exponent form's "e" and power of ten x, of two digits at least.
char* writeExponent(char* p, int x) {
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  const int ax = x < 0 ? -x : x;
  if (ax >= 100) *p++ = static_cast<char>('0' + ax / 100);
  *p++ = static_cast<char>('0' + ax / 10 % 10);
  *p++ = static_cast<char>('0' + ax % 10);
  return p;
}

// Writes the significant digits d[0..n), the first standing for 10^x: in
// plain form while x is from -4 to plain_below - 1, else in exponent form
// with at least two digits of exponent.
char* placeDigits(char* p, const char* d, int n, int x, int plain_below) {
  if (x < -4 || x >= plain_below) {
    *p++ = d[0];
    if (n > 1) {
      *p++ = '.';
      for (int i = 1; i < n; ++i) *p++ = d[i];
    }
    p = writeExponent(p, x);
  } else if (x < 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = -1; i > x; --i) *p++ = '0';
    for (int i = 0; i < n; ++i) *p++ = d[i];
  } else {
    for (int i = 0; i <= x || i < n; ++i) {
      if (i == x + 1) *p++ = '.';
      *p++ = i < n ? d[i] : '0';
    }
  }
  return p;
}

// Splits to_chars's scientific form "d[.ddd]e±XX" of a positive value into
// its digits, stored at d, and their count; *x is the power of ten of the
// first.
int splitScientific(const char* begin, const char* end, char* d, int* x) {
  int n = 0;
  const char* q = begin;
  for (; *q != 'e'; ++q) {
    if (*q != '.') d[n++] = *q;
  }
  *x = exponentAfter(q, end);
  return n;
}

// The digits of a value that is not a small whole number, at p. Out of
// line, so that its arrays put the stack protector's check here rather than
// on WriteResult's path for whole numbers.
[[gnu::noinline]] char* writeDigits(char* p, double value) {
  // Shortest round-trip digits.
  char sci[32];
  char* sci_end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  char digits[20];
  int x;
  const int n = splitScientific(sci, sci_end, digits, &x);
  return placeDigits(p, digits, n, x, 6);
}

}  // namespace

char* WriteResult(char* out, double value) {
  // Whole numbers below 10^6 print as plain integers, whose digits are
  // their own shortest form: the common result needs no digit search. A
  // signed conversion, which needs no widening.
  if (value > 0 && value < 1e6) {
    if (const auto whole = static_cast<std::int32_t>(value); value == whole) {
      return writeWhole(out, static_cast<std::uint32_t>(whole));
    }
  }
  if (const char* special = specialText(value)) {
    const std::size_t n = std::strlen(special);
    std::memcpy(out, special, n);
    return out + n;
  }
  // Longest forms: "-d.dddddddddddddddde-308" and "-0.0000ddddddddddddddddd".
  char* p = out;
  if (std::signbit(value)) {
    *p++ = '-';
    value = -value;
  }
  if (value == 0) {
    *p++ = '0';
    return p;
  }
  // Negative whole numbers below 10^6 in magnitude, as above.
  if (value < 1e6) {
    if (const auto whole = static_cast<std::int32_t>(value); value == whole) {
      return writeWhole(p, static_cast<std::uint32_t>(whole));
    }
  }

  return writeDigits(p, value);
}

void AppendResult(std::string* out, double value) {
  char buf[kResultMax];
  out->append(buf, static_cast<std::size_t>(WriteResult(buf, value) - buf));
}

namespace {

// The value by std::to_chars with `decimals` digits after the point, which
// rounds the exact binary value half to even. `longest` bounds the text.
void appendPrecise(std::string* out, double value, std::chars_format format, int decimals,
                   std::size_t longest) {
  if (const char* special = specialText(value)) {
    out->append(special);
    return;
  }
  char buf[352];
  if (longest <= sizeof buf) {
    char* end = std::to_chars(buf, buf + sizeof buf, value, format, decimals).ptr;
    out->append(buf, static_cast<std::size_t>(end - buf));
    return;
  }
  std::size_t start = out->size();
  out->resize(start + longest);
  char* begin = out->data() + start;
  char* end = std::to_chars(begin, begin + longest, value, format, decimals).ptr;
  out->resize(static_cast<std::size_t>(end - out->data()));
}

}  // namespace

void AppendFixed(std::string* out, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // Whole numbers, the common sums and counts, need no digit generation:
  // their digits are exact, and every decimal is a zero.
  const double magnitude = std::fabs(value);
  if (magnitude < 1e15 && magnitude == static_cast<double>(static_cast<std::uint64_t>(magnitude)) &&
      decimals <= 32) {
    char buf[56];
    char* end = buf + sizeof buf;
    char* p = end - decimals;
    std::memset(p, '0', static_cast<std::size_t>(decimals));
    if (decimals > 0) *--p = '.';
    auto u = static_cast<std::uint64_t>(magnitude);
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (std::signbit(value)) *--p = '-';
    out->append(p, static_cast<std::size_t>(end - p));
    return;
  }
  // Sign, the 309 whole digits of the largest double, point, decimals.
  appendPrecise(out, value, std::chars_format::fixed, decimals,
                1 + 309 + 1 + static_cast<std::size_t>(decimals));
}

void AppendExponent(std::string* out, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // Sign, digit, point, decimals, "e-308".
  appendPrecise(out, value, std::chars_format::scientific, decimals,
                1 + 1 + 1 + static_cast<std::size_t>(decimals) + 5);
}

namespace {

// No double has more significant digits in its exact decimal expansion.
constexpr int kExactDigits = 767;

// The power of ten of the first significant digit of a finite a > 0: that
// of its shortest digits, unless those are a lone 1, which a value just
// below a power of ten that no double holds rounds up to; then that of its
// exact digits, which cannot carry.
int powerOfTen(double a) {
  char buf[8 + kExactDigits];
  char* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific).ptr;
  if (buf[0] == '1' && buf[1] == 'e') {
    end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kExactDigits - 1)
              .ptr;
  }
  return exponentAfter(std::find(buf, end, 'e'), end);
}

// The power of ten of the engineering form's exponent for a value whose
// first digit stands for 10^power: power brought down to a multiple of 3.
int groupOf(int power) { return power >= 0 ? power / 3 * 3 : -((-power + 2) / 3 * 3); }

}  // namespace

void AppendEngineering(std::string* out, double value, int decimals) {
  if (const char* special = specialText(value)) {
    out->append(special);
    return;
  }
  if (decimals < 0) decimals = 0;
  const auto n = static_cast<std::size_t>(decimals);
  if (std::signbit(value)) out->push_back('-');
  const double a = std::fabs(value);
  if (a == 0) {
    out->append("0");
    if (n > 0) out->append(".").append(n, '0');
    out->append("e+00");
    return;
  }

  // The exponent form with the digits down to 10^(group - decimals), its
  // point then moved behind the digits of the group.
  const int power = powerOfTen(a);
  int group = groupOf(power);
  const std::size_t start = out->size();
  AppendExponent(out, a, power - group + decimals);
  const std::size_t e = out->find('e', start);
  const int rounded = exponentAfter(out->data() + e, out->data() + out->size());
  out->resize(e);
  if (rounded != power) {
    // Rounded up to the next power of ten: a 1 and zeros, in the next group
    // when the power is its first.
    group = groupOf(rounded);
    out->resize(start);
    out->push_back('1');
    out->append(static_cast<std::size_t>(rounded - group), '0');
    if (n > 0) out->append(".").append(n, '0');
  } else if (const int whole = power - group + 1; whole > 1) {
    if (n > 0) {
      std::rotate(out->begin() + static_cast<std::ptrdiff_t>(start) + 1,
                  out->begin() + static_cast<std::ptrdiff_t>(start) + 2,
                  out->begin() + static_cast<std::ptrdiff_t>(start) + 1 + whole);
    } else {
      out->erase(start + 1, 1);
    }
  }
  char exponent[8];
  out->append(exponent, writeExponent(exponent, group));
}

void AppendSignificant(std::string* out, double value, int digits) {
  if (const char* special = specialText(value)) {
    out->append(special);
    return;
  }
  digits = std::clamp(digits, 1, kMaxSignificant);
  char buf[kResultMax];
  char* p = buf;
  if (std::signbit(value)) *p++ = '-';
  const double a = std::fabs(value);
  if (a == 0) {
    *p++ = '0';
  } else {
    // The rounded digits decide the form, as for "%.Ng": a value that
    // rounds up to the next power of ten takes that power's form.
    char sci[32];
    char* sci_end =
        std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, digits - 1).ptr;
    char d[kMaxSignificant];
    int x;
    int n = splitScientific(sci, sci_end, d, &x);
    while (n > 1 && d[n - 1] == '0') --n;
    p = placeDigits(p, d, n, x, digits);
  }
  out->append(buf, static_cast<std::size_t>(p - buf));
}

void AppendDisplayed(std::string* out, double value, Display display) {
  switch (display.form) {
    case Display::kShortest: AppendResult(out, value); return;
    case Display::kFixed: AppendFixed(out, value, display.decimals); return;
    case Display::kExponent: AppendExponent(out, value, display.decimals); return;
    case Display::kEngineering: AppendEngineering(out, value, display.decimals); return;
    case Display::kSignificant: AppendSignificant(out, value, display.decimals); return;
    case Display::kHex: AppendInBase(out, value, 4); return;
    case Display::kOctal: AppendInBase(out, value, 3); return;
    case Display::kBinary: AppendInBase(out, value, 1); return;
  }
}

void AppendInBase(std::string* out, double value, int bits) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 18446744073709551616.0) || magnitude != std::trunc(magnitude)) {
    AppendResult(out, value);
    return;
  }
  char buf[2 + 64];
  char* const end = buf + sizeof buf;
  char* p = end;
  auto u = static_cast<std::uint64_t>(magnitude);
  const unsigned mask = (1u << bits) - 1;
  do {
    *--p = "0123456789abcdef"[u & mask];
    u >>= bits;
  } while (u != 0);
  *--p = bits == 4 ? 'x' : bits == 3 ? 'o' : 'b';
  *--p = '0';
  if (std::signbit(value)) out->push_back('-');
  out->append(p, static_cast<std::size_t>(end - p));
}

}  // namespace kalk
