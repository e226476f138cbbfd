// Fuzzes the number grammar and the printed forms.
//
// Every token is also judged by a slow checker written straight from the
// grammar, which has to agree on whether it is a number; strtod, on the
// token without its underscores, gives the value it must have. An accepted
// value, printed in the result form, must read back to the same double, and
// the printed forms must match the C library's own formatting of the digits.
// The token, followed by a blank and more, must read alike. The first eight
// bytes, taken as a double, go through the printing checks too, so that
// every bit pattern is reached and not only parsed values.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "number_print.h"
#include "number_read.h"
#include "tests/support/number_text.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view token, const std::string& detail) {
  std::fprintf(stderr, "%s\n  token: ", what);
  for (unsigned char c : token) std::fprintf(stderr, "\\x%02x", c);
  std::fprintf(stderr, "\n  %s\n", detail.c_str());
  std::abort();
}

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool dec(char c) { return c >= '0' && c <= '9'; }
bool hex(char c) { return dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Digits (of the given kind) with at most one point and at least one digit,
// from s[*i] on; *i ends after them.
bool mantissa(const std::string& s, std::size_t* i, bool (*digit)(char)) {
  std::size_t digits = 0, points = 0;
  while (*i < s.size() && (digit(s[*i]) || s[*i] == '.')) {
    if (s[*i] == '.') {
      ++points;
    } else {
      ++digits;
    }
    ++*i;
  }
  return digits >= 1 && points <= 1;
}

// An optional sign and at least one decimal digit, from s[*i] on.
bool exponentDigits(const std::string& s, std::size_t* i) {
  if (*i < s.size() && (s[*i] == '+' || s[*i] == '-')) ++*i;
  std::size_t start = *i;
  while (*i < s.size() && dec(s[*i])) ++*i;
  return *i > start;
}

enum class Kind { kNone, kDecimal, kHex, kWord, kWhole };

// The slow checker. Underscores are judged one by one where they stand, then
// removed, and what is left must have the decimal or hexadecimal shape.
Kind referenceKind(std::string_view token, std::string* plain) {
  const std::string low = lower(token);
  std::string_view unsigned_low = low;
  if (!unsigned_low.empty() && (unsigned_low[0] == '+' || unsigned_low[0] == '-')) {
    unsigned_low.remove_prefix(1);
  }
  if (low == "nan" || unsigned_low == "inf" || unsigned_low == "infinity") {
    *plain = std::string(token);
    return Kind::kWord;
  }

  std::size_t sign = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  const bool is_hex = token.size() >= sign + 2 && token[sign] == '0' &&
                      (token[sign + 1] == 'x' || token[sign + 1] == 'X');
  plain->clear();
  bool in_exponent = false;
  for (std::size_t k = 0; k < token.size(); ++k) {
    char c = token[k];
    if (is_hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E')) in_exponent = true;
    if (c != '_') {
      plain->push_back(c);
      continue;
    }
    bool (*digit)(char) = is_hex && !in_exponent ? hex : dec;
    const bool after_prefix = is_hex && k == sign + 2;
    const bool before_ok = k > 0 && (digit(token[k - 1]) || after_prefix);
    const bool after_ok = k + 1 < token.size() && digit(token[k + 1]);
    if (!before_ok || !after_ok) return Kind::kNone;
  }

  const std::string& s = *plain;
  std::size_t i = sign;
  if (is_hex) {
    i += 2;
    if (!mantissa(s, &i, hex)) return Kind::kNone;
    if (i >= s.size() || (s[i] != 'p' && s[i] != 'P')) return Kind::kNone;
    ++i;
    if (!exponentDigits(s, &i)) return Kind::kNone;
    return i == s.size() ? Kind::kHex : Kind::kNone;
  }
  if (!mantissa(s, &i, dec)) return Kind::kNone;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (!exponentDigits(s, &i)) return Kind::kNone;
  }
  return i == s.size() ? Kind::kDecimal : Kind::kNone;
}

// The slow checker of whole-number literals: a sign, "0x", "0o" or "0b" (of
// either case) and digits of that base, each underscore between two digits
// or right after the prefix. Spelled out as a string of bits, the literal is
// exact when its set bits span at most 53 places below 2^1024; *plain is
// then the hexadecimal form that strtod reads to its value.
Kind referenceWhole(std::string_view token, std::string* plain, bool* exact) {
  std::size_t k = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (token.size() < k + 3 || token[k] != '0') return Kind::kNone;
  const char prefix = static_cast<char>(token[k + 1] | 0x20);
  const int bits = prefix == 'x' ? 4 : prefix == 'o' ? 3 : prefix == 'b' ? 1 : 0;
  if (bits == 0) return Kind::kNone;
  auto value = [bits](char c) -> int {
    const int d = dec(c) ? c - '0' : hex(c) ? (c | 0x20) - 'a' + 10 : 99;
    return d < (1 << bits) ? d : -1;
  };
  std::string binary;
  const std::size_t first = k + 2;
  for (std::size_t i = first; i < token.size(); ++i) {
    if (token[i] == '_') {
      const bool before_ok = i == first || value(token[i - 1]) >= 0;
      if (!before_ok || i + 1 == token.size() || value(token[i + 1]) < 0) return Kind::kNone;
      continue;
    }
    const int d = value(token[i]);
    if (d < 0) return Kind::kNone;
    for (int b = bits - 1; b >= 0; --b) binary.push_back((d >> b) & 1 ? '1' : '0');
  }
  if (binary.empty()) return Kind::kNone;
  const std::size_t top = binary.find('1');
  const std::size_t last = binary.rfind('1');
  *exact = top == std::string::npos || (binary.size() - top <= 1024 && last - top < 53);
  while (binary.size() % 4 != 0) binary.insert(binary.begin(), '0');
  *plain = token.substr(0, k);
  *plain += "0x";
  for (std::size_t i = 0; i < binary.size(); i += 4) {
    plain->push_back("0123456789abcdef"[std::stoi(binary.substr(i, 4), nullptr, 2)]);
  }
  return Kind::kWhole;
}

// The result form from printf's "%.*e" with one more digit at a time, until
// the digits read back. Where the nearest digits of a length miss by a hair
// (next to a power of two, where the spacing of doubles changes), a
// neighbour one unit away may still read back: it is then the closest one
// that does.
std::string referenceResult(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  std::string out = std::signbit(v) ? "-" : "";
  const double m = std::fabs(v);
  if (m == 0) return out + "0";
  char buf[64];
  std::string digits;
  int x = 0;
  for (int precision = 0; precision < 17 && digits.empty(); ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision, m);
    std::string text = buf;
    const std::size_t e = text.find('e');
    std::string mant = text.substr(0, e);
    if (mant.size() > 1) mant.erase(1, 1);  // the point
    const unsigned long long nearest = std::strtoull(mant.c_str(), nullptr, 10);
    const int scale = std::atoi(text.c_str() + e + 1) - precision;
    for (unsigned long long candidate : {nearest, nearest - 1, nearest + 1}) {
      if (candidate == 0) continue;
      std::snprintf(buf, sizeof buf, "%llue%d", candidate, scale);
      if (std::strtod(buf, nullptr) != m) continue;
      digits = std::to_string(candidate);
      x = scale + static_cast<int>(digits.size()) - 1;
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (x < -4 || x >= 6) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    std::snprintf(buf, sizeof buf, "e%c%02d", x >= 0 ? '+' : '-', x >= 0 ? x : -x);
    return out + buf;
  }
  if (x < 0) return out + "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(x) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string referenceFixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string referenceSignificant(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

void checkPrinting(double v, std::string_view token) {
  const std::string result = kalk::FormatResult(v);
  const std::string want = referenceResult(v);
  if (result != want) fail("result form differs", token, result + " != " + want);
  double back = 0;
  if (!kalk::ParseNumber(result, &back) || !sameDouble(back, v)) {
    fail("printed value does not read back", token, result);
  }
  for (int decimals : {2, 6}) {
    const std::string fixed = kalk::FormatFixed(v, decimals);
    const std::string want_fixed = referenceFixed(v, decimals);
    if (fixed != want_fixed) fail("fixed form differs", token, fixed + " != " + want_fixed);
  }
  for (int digits : {1, 3, 12, 17}) {
    std::string sig;
    kalk::AppendSignificant(&sig, v, digits);
    const std::string want_sig = referenceSignificant(v, digits);
    if (sig != want_sig) fail("significant form differs", token, sig + " != " + want_sig);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  double value = 0;
  const bool accepted = kalk::ParseNumber(token, &value);

  std::string plain;
  Kind kind = referenceKind(token, &plain);
  bool exact = true;
  if (kind == Kind::kNone) kind = referenceWhole(token, &plain, &exact);
  bool want = kind != Kind::kNone && exact;
  if (kalk::IsInexactWholeLiteral(token) != (kind == Kind::kWhole && !exact)) {
    fail("inexact whole literal misjudged", token, plain);
  }
  double want_value = 0;
  if (want) {
    errno = 0;
    char* end = nullptr;
    want_value = std::strtod(plain.c_str(), &end);
    if (end != plain.c_str() + plain.size()) fail("strtod stopped early", token, plain);
    // Too large for a double: not a number. Too small: zero or subnormal.
    if (errno == ERANGE && std::isinf(want_value)) want = false;
  }
  if (accepted != want) {
    fail(accepted ? "accepted, but not a number" : "refused, but a number", token, plain);
  }
  if (accepted) {
    if (!sameDouble(value, want_value)) {
      fail("wrong value", token,
           kalk::FormatResult(value) + " != " + kalk::FormatResult(want_value));
    }
    checkPrinting(value, token);
  }
  // In a line the token is read where it stands, with more bytes behind it,
  // which the fast cases read differently: the outcome must not change.
  if (token.find_first_of(" \t\n\f\r") == std::string_view::npos) {
    double in_line = 0;
    const kalk::Scanned scanned = kalk::ScanNumber(std::string(token) + " 1234.5e1", &in_line);
    if (scanned.length != token.size() || scanned.number != accepted ||
        (accepted && !sameDouble(in_line, value))) {
      fail("read otherwise in a line", token, kalk::FormatResult(in_line));
    }
  }
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    checkPrinting(raw, "(first eight bytes)");
  }
  return 0;
}
