#include "util.h"

#include <cmath>
#include <limits>

namespace kalk {

bool contains(std::initializer_list<std::string_view> list, std::string_view text) {
  for (std::string_view entry : list) {
    if (entry == text) return true;
  }
  return false;
}

double const2num(std::string_view name) {
  struct Constant {
    std::string_view name;
    double value;
  };
  // The doubles nearest to each constant.
  static constexpr Constant kConstants[] = {
      {"E", 2.718281828459045},        {"Pi", 3.141592653589793},
      {"Phi", 1.618033988749895},      {"Sqrt2", 1.4142135623730951},
      {"SqrtE", 1.6487212707001282},   {"SqrtPi", 1.772453850905516},
      {"SqrtPhi", 1.272019649514069},  {"Ln2", 0.6931471805599453},
      {"Log2E", 1.4426950408889634},   {"Ln10", 2.302585092994046},
      {"Log10E", 0.4342944819032518},
  };
  for (const Constant& c : kConstants) {
    if (c.name == name) return c.value;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

namespace {

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isAsciiSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Decodes the well-formed two- or three-byte sequence at s[i]; 0 if there is none.
// Every Unicode space lies in U+0085..U+3000, so longer forms never matter.
char32_t decodeAt(std::string_view s, std::size_t i, std::size_t* len) {
  auto cont = [&](std::size_t k) {
    return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
  };
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
    *len = 2;
    return (char32_t{b} & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
  }
  if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
    char32_t c = (char32_t{b} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(s[i + 1])} & 0x3F) << 6 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    if (c < 0x800) return 0;  // overlong
    *len = 3;
    return c;
  }
  return 0;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  // Most lines start and end with a visible ASCII character.
  if (!text.empty()) {
    auto front = static_cast<unsigned char>(text.front());
    auto back = static_cast<unsigned char>(text.back());
    if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) return text;
  }
  // Front.
  for (;;) {
    if (text.empty()) return text;
    unsigned char b = static_cast<unsigned char>(text.front());
    if (isAsciiSpace(b)) {
      text.remove_prefix(1);
      continue;
    }
    std::size_t len = 0;
    if (b >= 0xC2 && isUnicodeSpace(decodeAt(text, 0, &len))) {
      text.remove_prefix(len);
      continue;
    }
    break;
  }
  // Back: find where the last character starts (at most three bytes back).
  for (;;) {
    if (text.empty()) return text;
    unsigned char b = static_cast<unsigned char>(text.back());
    if (isAsciiSpace(b)) {
      text.remove_suffix(1);
      continue;
    }
    if (b < 0x80) return text;  // ASCII and not a space: the common case
    bool trimmed = false;
    for (std::size_t back = 2; back <= 3 && back <= text.size(); ++back) {
      std::size_t start = text.size() - back;
      std::size_t len = 0;
      if (isUnicodeSpace(decodeAt(text, start, &len)) && len == back) {
        text.remove_suffix(back);
        trimmed = true;
        break;
      }
    }
    if (!trimmed) return text;
  }
}

}  // namespace kalk
