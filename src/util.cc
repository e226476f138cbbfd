/*
 * Looks constants up in the word table and narrows a text to what lies between its outer white
 * space. The trimmed result is a view into the caller's bytes, valid only while they are. Each end
 * is tested for ASCII space first, and a character is decoded only when it is longer than one
 * byte.
 */
#include "util.h"

#include <limits>

#include "lineedit/text.h"
#include "vocab.h"

namespace kalk {

double const2num(std::string_view name) {
  const Word* w = FindWord(name);
  // A word of another class gives NaN too, and NaN compares unequal to itself, so test the result
  // with std::isnan.
  return w != nullptr && w->cls == WordClass::kConstant ? w->value
                                                        : std::numeric_limits<double>::quiet_NaN();
}

namespace {

bool isUnicodeSpace(long c) {
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  // Most lines start and end with a visible ASCII character.
  if (!text.empty()) {
    auto front = static_cast<unsigned char>(text.front());
    auto back = static_cast<unsigned char>(text.back());
    // A byte from 0x80 up may belong to a multibyte space such as U+00A0 (C2 A0), so it takes the
    // loops below.
    if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) return text;
  }
  // Front.
  while (!text.empty()) {
    if (lineedit::IsSpace(text.front())) {
      text.remove_prefix(1);
      continue;
    }
    const std::size_t len = lineedit::CharLength(text, 0);
    // The code points in isUnicodeSpace all take two or three bytes in UTF-8, so a length of 1
    // ends the trim undecoded.
    if (len == 1 || !isUnicodeSpace(lineedit::DecodeChar(text, 0))) break;
    text.remove_prefix(len);
  }
  // Back.
  while (!text.empty()) {
    if (lineedit::IsSpace(text.back())) {
      text.remove_suffix(1);
      continue;
    }
    if (static_cast<unsigned char>(text.back()) < 0x80) break;  // the common case
    const std::size_t start = lineedit::PrevCharStart(text, text.size());
    if (text.size() - start == 1 || !isUnicodeSpace(lineedit::DecodeChar(text, start))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace kalk
