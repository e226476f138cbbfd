#include "escape.h"

#include "text.h"

namespace text {

namespace {

// Characters that would show as nothing, or move the text around, on a
// terminal: C1 controls, unusual spaces, format and bidi controls, tags and
// noncharacters. They are escaped like the ASCII controls.
bool isInvisible(char32_t cp) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x061C, 0x061C},   {0x1680, 0x1680}, {0x180E, 0x180E},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F},   {0x3000, 0x3000}, {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
  };
  if ((cp & 0xFFFE) == 0xFFFE) return true;
  for (const Range& r : kRanges) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

void appendHex(std::string& out, char kind, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += kind;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

// The escaping, with line feeds and tabs kept as they are when `lines`.
void appendEscaped(std::string* result, std::string_view text, char quote, bool lines) {
  std::string& out = *result;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (lines && (c == '\n' || c == '\t')) {
        out += static_cast<char>(c);
        continue;
      }
      switch (c) {
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        default: break;
      }
      if (quote != 0 && (c == '\\' || c == static_cast<unsigned char>(quote))) {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        appendHex(out, 'x', c, 2);
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    // A byte of 0x80 or more that begins no well-formed sequence (an
    // overlong form, a surrogate, a value past U+10FFFF) stands alone.
    const std::size_t len = CharLength(text, i);
    if (len == 1) {
      appendHex(out, 'x', c, 2);
      ++i;
    } else {
      const auto cp = static_cast<char32_t>(DecodeChar(text, i));
      if (!isInvisible(cp)) {
        out.append(text.substr(i, len));
      } else if (cp <= 0xFFFF) {
        appendHex(out, 'u', cp, 4);
      } else {
        appendHex(out, 'U', cp, 8);
      }
      i += len;
    }
  }
}

}  // namespace

void AppendEscaped(std::string* out, std::string_view text, char quote) {
  appendEscaped(out, text, quote, false);
}

std::string_view ShownPart(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // Cut at the end of a character, leaving room for the mark of the cut.
  const std::size_t room = max > 4 ? max - 4 : 0;
  std::size_t end = 0;
  while (end < text.size() && end + CharLength(text, end) <= room) end += CharLength(text, end);
  return text.substr(0, end);
}

void AppendShown(std::string* out, std::string_view text, std::size_t max, bool lines) {
  const std::string_view shown = ShownPart(text, max);
  appendEscaped(out, shown, 0, lines);
  if (shown.size() < text.size()) out->append("...");
}

std::string Shown(std::string_view text, std::size_t max, bool lines) {
  std::string out;
  AppendShown(&out, text, max, lines);
  return out;
}

}  // namespace text
