// UTF-8 stepping, display widths, the classes of white space and trimming:
// the one place that reads UTF-8 and says what a blank is, for the line
// editor and the calculator alike. Pure functions.
// Bytes that do not form a valid UTF-8 sequence count as characters of one
// byte each, so any byte string can be edited without losing bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

/// White space of one byte, as the C locale has it: blank, tab, line feed,
/// vertical tab, form feed and carriage return.
inline bool IsSpace(char c) {
  constexpr unsigned long long kSpaces =
      1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\v' | 1ull << '\f' | 1ull << '\r';
  auto u = static_cast<unsigned char>(c);
  return u <= ' ' && (kSpaces >> u & 1) != 0;
}

/// Whether a code point is white space beyond ASCII: next line, no-break
/// space, ogham space mark, the spaces from U+2000 to U+200A, line and
/// paragraph separators, narrow no-break, medium mathematical and
/// ideographic space.
bool IsUnicodeSpace(long cp);

/// Separators of the words of a line: white space of one byte but the
/// vertical tab, which stays part of the word around it.
inline bool IsSeparator(char c) { return c != '\v' && IsSpace(c); }

/// The trim family: white space of one byte and Unicode white space
/// (IsSpace, IsUnicodeSpace) removed from the start, from the end, or from
/// both ends of `s`.
std::string_view TrimFront(std::string_view s);
std::string_view TrimBack(std::string_view s);
std::string_view Trim(std::string_view s);

/// Whether `s` is `word`, a word of lower-case ASCII, in any mix of cases.
inline bool EqualsFolded(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

/// Whether `c` continues a UTF-8 sequence (a byte 10xxxxxx).
inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// Length of the sequence that a byte of that value begins: 2 to 4 for a
/// lead byte of a valid sequence, else 1. Whether the rest follows is not
/// looked at.
std::size_t SequenceLength(unsigned char lead);

/// Characters counted as code points: the bytes that continue no sequence.
std::size_t CountCodePoints(std::string_view s);

/// Length of the character that starts at byte `i` of `s`: the length of a
/// valid UTF-8 sequence there, else 1. REQUIRES: i < s.size().
std::size_t CharLength(std::string_view s, std::size_t i);

/// Start of the character that ends at byte `i` (the one before `i`).
/// REQUIRES: 0 < i <= s.size() and i is a character boundary.
std::size_t PrevCharStart(std::string_view s, std::size_t i);

/// Code point of the valid sequence at `i`, or -1 for a lone byte.
long DecodeChar(std::string_view s, std::size_t i);

/// Columns a code point takes: 0 for combining marks and other zero-width
/// characters, 2 for East Asian wide and full-width ones, else 1.
int CodePointWidth(long cp);

/// Columns the character at `i` takes (a lone byte takes 1, a control
/// character 0).
int CharWidth(std::string_view s, std::size_t i);

/// Length of the escape sequence "ESC [ parameters final-byte" starting at
/// `i`, or 0 when there is none there.
std::size_t EscapeLength(std::string_view s, std::size_t i);

/// `s` without its escape sequences; with `colours_only`, without those that
/// set colours and other attributes (SGR, ending in "m") only.
std::string WithoutEscapes(std::string_view s, bool colours_only = false);

/// Columns `s` takes on screen; escape sequences take none.
int DisplayWidth(std::string_view s);

/// Appends `s` to *out as it is drawn for the user to read: every control
/// character in caret notation, so that the terminal shows it instead of
/// obeying it. C0 and DEL become "^@" to "^_" and "^?"; a C1 character
/// (U+0080 to U+009F) becomes the Escape form it stands for, "^[@" to "^[_";
/// a byte that is not part of a valid UTF-8 sequence becomes "\x" and its
/// value in two lowercase hexadecimal digits, "\x9b" for 0x9B. A format
/// character that shows nothing or reorders the text around it (the
/// bidirectional controls such as U+202E, U+061C and U+2066 to U+2069; the
/// zero-width and invisible ones such as U+200B to U+200F, U+2060 to U+2064
/// and U+FEFF; the soft hyphen and the tag characters) becomes "\u" and its
/// code point in four or more lowercase hexadecimal digits, "\u202e".
void AppendVisible(std::string* out, std::string_view s);
std::string Visible(std::string_view s);

}  // namespace text
