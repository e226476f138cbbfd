#include "util.h"

#include <limits>

#include "vocab.h"

namespace kalk {

double const2num(std::string_view name) {
  const Word* w = FindWord(name);
  return w != nullptr && w->cls == WordClass::kConstant ? w->value
                                                         : std::numeric_limits<double>::quiet_NaN();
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
