/*
 * Measures, cleans and trims UTF-8 text that may be malformed, for display on a terminal.
 * CharLength is the base: a byte that begins no well-formed sequence counts as a character of
 * length 1, so a walk that steps by it gets through any input. DecodeChar turns such a byte into
 * -1, and the width, visibility and trimming functions build on these two. EscapeLength recognises
 * terminal control sequences, so that they can be removed or counted as taking no columns. No
 * state is kept between calls.
 */
#include "text.h"

namespace text {

namespace {

struct Range {
  long first, last;
};

// Binary search over the half-open index span from lo to hi. The table must be in ascending order
// without overlaps, or a code point that is in it may be missed.
bool inRanges(long cp, const Range* ranges, std::size_t n) {
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (cp < ranges[mid].first) {
      hi = mid;
    } else if (cp > ranges[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

// The common combining blocks and format characters; not every zero-width
// character of Unicode, but what shows up in practice.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x2064},   {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

}  // namespace

// Judges by the lead byte alone. 0xC0, 0xC1 and 0xF5 upward could begin only overlong forms or
// values past U+10FFFF, so they give 1, as ASCII and continuation bytes do.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Checks no sequences, so on malformed text the count can differ from the number of CharLength
// steps: a lone 0x80 adds 0 here but is one step there.
std::size_t CountCodePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !IsContinuation(static_cast<unsigned char>(c));
  return n;
}

// Needs i < s.size(). A sequence cut short by the end of the text, or broken inside, gives 1, so
// the caller moves on by one byte and tries again there. For ED A0 80, a surrogate, the second
// byte A0 is above the limit 9F and the result is 1.
std::size_t CharLength(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = SequenceLength(c);
  if (n == 1 || i + n > s.size()) return 1;
  // The second byte's range rules out overlong forms, surrogates and values
  // past U+10FFFF.
  unsigned char second_lo = 0x80, second_hi = 0xBF;
  if (c == 0xE0) second_lo = 0xA0;
  if (c == 0xED) second_hi = 0x9F;
  if (c == 0xF0) second_lo = 0x90;
  if (c == 0xF4) second_hi = 0x8F;
  auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < second_lo || second > second_hi) return 1;
  for (std::size_t k = 2; k < n; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return 1;
  }
  return n;
}

// Needs i of at least 1, because i - 1 would wrap around at 0.
std::size_t PrevCharStart(std::string_view s, std::size_t i) {
  // Every byte that is not a continuation byte starts a character, so the
  // longest valid sequence ending at i is the one forward stepping meets.
  for (std::size_t k = 4; k >= 2; --k) {
    if (i >= k && CharLength(s, i - k) == k) return i - k;
  }
  return i - 1;
}

long DecodeChar(std::string_view s, std::size_t i) {
  std::size_t n = CharLength(s, i);
  auto c = static_cast<unsigned char>(s[i]);
  if (n == 1) return c < 0x80 ? c : -1;
  // The shift leaves the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for n of 2, 3 or
  // 4. E2 82 AC starts as 2, becomes 0x82 after the second byte and 0x20AC after the third.
  long cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  return cp;
}

int CodePointWidth(long cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  // Both tables start at 0x300 or above, so lower code points need no search.
  if (cp < 0x300) return 1;
  if (inRanges(cp, kZeroWidth, std::size(kZeroWidth))) return 0;
  if (inRanges(cp, kWide, std::size(kWide))) return 2;
  return 1;
}

int CharWidth(std::string_view s, std::size_t i) {
  long cp = DecodeChar(s, i);
  // The -1 of a malformed byte must not reach CodePointWidth, which would take it for a control
  // and give 0 columns.
  return cp < 0 ? 1 : CodePointWidth(cp);
}

// Length of the sequence from ESC [ through its final byte, or 0 if none is complete at i. For ESC
// [31m the loop passes 3 and 1, stops at m with k = i + 4 and returns 5.
std::size_t EscapeLength(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size() || s[i] != '\x1b' || s[i + 1] != '[') return 0;
  for (std::size_t k = i + 2; k < s.size(); ++k) {
    auto c = static_cast<unsigned char>(s[k]);
    if (c >= 0x40 && c <= 0x7E) return k + 1 - i;
    if (c < 0x20 || c > 0x3F) return 0;  // not a parameter or intermediate byte
  }
  return 0;
}

std::string WithoutEscapes(std::string_view s, bool colours_only) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t esc = EscapeLength(s, i);
    if (esc > 0 && (!colours_only || s[i + esc - 1] == 'm')) {
      i += esc;
    } else {
      // A kept escape is copied whole. Other text goes byte by byte, which is harmless to
      // multibyte characters since their remaining bytes follow in the next rounds.
      const std::size_t n = esc > 0 ? esc : 1;
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

int DisplayWidth(std::string_view s) {
  int width = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t esc = EscapeLength(s, i)) {
      i += esc;
      continue;
    }
    width += CharWidth(s, i);
    i += CharLength(s, i);
  }
  return width;
}

namespace {

// Format characters that draw nothing or reorder what is drawn around them,
// so that a line on screen could differ from the line itself.
bool isHiddenFormat(long cp) {
  // Combining marks and variation selectors are not listed, although CodePointWidth gives them 0
  // columns, so accented text stays readable.
  return cp == 0xAD || cp == 0x61C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
         (cp >= 0x2066 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
         cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F);
}

}  // namespace

// Unchanged bytes are gathered from `plain` on and appended in one piece before each replacement.
// `s` must not view `*out`, whose buffer may move as it grows.
void AppendVisible(std::string* out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t plain = 0;  // start of the bytes not appended yet
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    char shown[8] = {'^', 0, 0, 0, 0, 0, 0, 0};
    std::size_t shown_length = 2;
    std::size_t length = 1;  // of what `shown` stands for in `s`
    if (c < 0x20 || c == 0x7F) {
      // Flipping bit 0x40 gives caret notation: 0x1B becomes ^[ and 0x7F becomes ^?.
      shown[1] = static_cast<char>(c ^ 0x40);
    } else if (c < 0x80) {
      ++i;
      continue;
    } else if ((length = CharLength(s, i)) == 1) {
      // A byte that starts no valid sequence: an 8-bit terminal could take
      // it for a control character (0x9B for CSI), so its value is shown.
      shown[0] = '\\';
      shown[1] = 'x';
      shown[2] = kHex[c >> 4];
      shown[3] = kHex[c & 0xF];
      shown_length = 4;
    } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      shown[1] = '[';
      // A C1 control is shown as its two-byte ESC form: C2 9B is U+009B, and 0x9B - 0x40 is '[',
      // giving ^[[.
      shown[2] = static_cast<char>(static_cast<unsigned char>(s[i + 1]) - 0x40);
      shown_length = 3;
    } else if (const long cp = DecodeChar(s, i); isHiddenFormat(cp)) {
      shown[0] = '\\';
      shown[1] = 'u';
      shown_length = 2;
      // Four hex digits, or five above 0xFFFF, enough for the highest listed value, 0xE007F. With
      // the prefix that is at most 7 of the 8 bytes in `shown`.
      for (int shift = cp > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4) {
        shown[shown_length++] = kHex[cp >> shift & 0xF];
      }
    } else {
      i += length;
      continue;
    }
    out->append(s.substr(plain, i - plain));
    out->append(shown, shown_length);
    i += length;
    plain = i;
  }
  out->append(s.substr(plain));
}

// Covers spaces beyond ASCII; the trimming functions test IsSpace first. U+200B is not one of
// them, so trimming stops at it.
bool IsUnicodeSpace(long cp) {
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view TrimFront(std::string_view s) {
  while (!s.empty()) {
    if (IsSpace(s.front())) {
      s.remove_prefix(1);
      continue;
    }
    const std::size_t len = CharLength(s, 0);
    if (len == 1 || !IsUnicodeSpace(DecodeChar(s, 0))) break;
    s.remove_prefix(len);
  }
  return s;
}

std::string_view TrimBack(std::string_view s) {
  while (!s.empty()) {
    if (IsSpace(s.back())) {
      s.remove_suffix(1);
      continue;
    }
    if (static_cast<unsigned char>(s.back()) < 0x80) break;  // the common case
    // Steps back over a whole character: in "a" followed by C2 A0, start is 1 and both bytes go
    // together.
    const std::size_t start = PrevCharStart(s, s.size());
    if (s.size() - start == 1 || !IsUnicodeSpace(DecodeChar(s, start))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

// The result is a view into the caller's bytes, which must outlive it.
std::string_view Trim(std::string_view s) { return TrimBack(TrimFront(s)); }

std::string Visible(std::string_view s) {
  std::string out;
  AppendVisible(&out, s);
  return out;
}

}  // namespace text
