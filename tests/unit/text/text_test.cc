#include "text.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace text {
namespace {

// Character boundaries found stepping forward, and the same stepping back.
std::vector<std::size_t> forward(std::string_view s) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) at.push_back(i);
  return at;
}

std::vector<std::size_t> backward(std::string_view s) {
  std::vector<std::size_t> at;
  for (std::size_t i = s.size(); i > 0;) {
    i = PrevCharStart(s, i);
    at.insert(at.begin(), i);
  }
  return at;
}

TEST(Utf8, StepsOverWholeCharactersBothWays) {
  struct Case {
    std::string text;
    std::vector<std::size_t> starts;
  } cases[] = {
      {"abc", {0, 1, 2}},
      {"a\xc2\xbb"
       "b",
       {0, 1, 3}},                           // »
      {"\xe2\x82\xac!", {0, 3}},             // €
      {"\xf0\x9f\x98\x80x", {0, 4}},         // an emoji
      {"\xe4\xb8\xad\xe6\x96\x87", {0, 3}},  // two CJK characters
      // Bytes that form no character count one by one.
      {"\xff"
       "a",
       {0, 1}},
      {"\xc3", {0}},  // cut short
      {"\xe2\x82"
       "a",
       {0, 1, 2}},                  // cut short before a letter
      {"\x80\x80", {0, 1}},         // stray continuation bytes
      {"\xc0\xaf", {0, 1}},         // overlong
      {"\xed\xa0\x80", {0, 1, 2}},  // a surrogate
      {"\xc3\xa9\xa9", {0, 2}},     // é and a stray byte
      // The edges of the second byte's range after E0, ED, F0 and F4.
      {"\xe0\x9f\xbf", {0, 1, 2}},         // overlong U+07FF
      {"\xe0\xa0\x80", {0}},               // U+0800
      {"\xed\x9f\xbf", {0}},               // U+D7FF, below the surrogates
      {"\xf0\x8f\xbf\xbf", {0, 1, 2, 3}},  // overlong U+FFFF
      {"\xf0\x90\x80\x80", {0}},           // U+10000
      {"\xf4\x8f\xbf\xbf", {0}},           // U+10FFFF
      {"\xf4\x90\x80\x80", {0, 1, 2, 3}},  // past U+10FFFF
      {"\xf5\x80\x80\x80", {0, 1, 2, 3}},  // no lead byte at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(forward(c.text), c.starts);
    EXPECT_EQ(backward(c.text), c.starts);
  }
}

TEST(Utf8, DecodesCodePoints) {
  EXPECT_EQ(DecodeChar("A", 0), 'A');
  EXPECT_EQ(DecodeChar("\xc2\xbb", 0), 0xBB);
  EXPECT_EQ(DecodeChar("\xe2\x82\xac", 0), 0x20AC);
  EXPECT_EQ(DecodeChar("\xf0\x9f\x98\x80", 0), 0x1F600);
  EXPECT_EQ(DecodeChar("\xff", 0), -1);
}

// The length a lead byte promises, before the rest is there: what the key
// decoder waits for.
TEST(Utf8, SequenceLengthFromTheLeadByteAlone) {
  for (int b = 0; b < 256; ++b) {
    const std::size_t want = b >= 0xC2 && b <= 0xDF   ? 2
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4
                                                      : 1;
    EXPECT_EQ(SequenceLength(static_cast<unsigned char>(b)), want) << b;
  }
}

TEST(Utf8, CountsCodePointsByTheBytesThatBeginThem) {
  EXPECT_EQ(CountCodePoints(""), 0u);
  EXPECT_EQ(CountCodePoints("abc"), 3u);
  EXPECT_EQ(CountCodePoints("\xc2\xbb\xe2\x82\xac\xf0\x9f\x98\x80"), 3u);
  EXPECT_EQ(CountCodePoints("\x80\x80"
                            "a"),
            1u)
      << "stray continuation bytes count for nothing";
  EXPECT_EQ(CountCodePoints("\xff\xe2\x82"), 2u) << "a lone lead byte counts as one";
}

// The one set of white space: the C locale's, byte for byte.
TEST(Space, IsTheCLocaleSet) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(IsSpace(static_cast<char>(b)), b < 0x80 && std::isspace(b) != 0) << b;
  }
}

// One trim family for the calculator's lines, the history file's entries and
// the completion's text: white space of one byte and Unicode white space.
TEST(Trim, RemovesAsciiAndUnicodeSpaceAtTheEndsOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" \t\v\f\r\n1 2\t ", "1 2"},
      {"\xc2\xa0"
       "1"
       "\xc2\xa0",
       "1"},  // no-break space
      {"\xe3\x80\x80"
       "1\xe2\x80\x83",
       "1"},  // ideographic space, em space
      {"1\xc2\xa0"
       "2",
       "1\xc2\xa0"
       "2"},                     // inside stays
      {"\xc2\xbb", "\xc2\xbb"},  // not a space
      {"\xe2\x80", "\xe2\x80"},  // truncated sequence
      {"\xc2", "\xc2"},
      {"", ""},
      {" \xc2\x85 ", ""},  // next line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.in), c.out) << c.in;
    // Each end alone: what Trim removes there, and nothing at the other end.
    const std::string_view in = c.in;
    const std::size_t front = in.find(c.out);
    ASSERT_NE(front, std::string_view::npos) << c.in;
    const std::size_t back = front + std::string_view(c.out).size();
    if (!std::string_view(c.out).empty()) {
      EXPECT_EQ(TrimFront(in), in.substr(front)) << c.in;
      EXPECT_EQ(TrimBack(in), in.substr(0, back)) << c.in;
    } else {
      EXPECT_EQ(TrimFront(in), "") << c.in;
      EXPECT_EQ(TrimBack(in), "") << c.in;
    }
  }
}

// Words of a line are split at white space of one byte, but for the
// vertical tab; Unicode white space never splits.
TEST(Space, SeparatorsAreOneByteSpaceButTheVerticalTab) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(IsSeparator(c), IsSpace(c) && c != '\v') << b;
  }
  EXPECT_TRUE(IsUnicodeSpace(0xA0));
  EXPECT_TRUE(IsUnicodeSpace(0x2000));
  EXPECT_TRUE(IsUnicodeSpace(0x200A));
  EXPECT_FALSE(IsUnicodeSpace(0x200B));  // zero width space: no white space
  EXPECT_FALSE(IsUnicodeSpace(' '));     // one byte: IsSpace's
}

TEST(DisplayWidth, CountsColumnsAndSkipsEscapeSequences) {
  struct Case {
    std::string text;
    int width;
  } cases[] = {
      {"", 0},
      {"kalk [0]", 8},
      {"kalk [0]\x1b[31m\xc2\xbb\x1b[0m ", 10},  // the prompt's marker is two columns
      {"\x1b[1;31mx", 1},
      {"\xe4\xb8\xad\xe6\x96\x87", 4},  // wide characters take two
      {"e\xcc\x81", 1},                 // a combining accent takes none
      {"\xf0\x9f\x98\x80", 2},
      {"\xff", 1},
      {"\x1b[", 1},  // not a whole sequence: ESC is a control, '[' shows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  }
}

TEST(Visible, ShowsEveryControlCharacterInCaretNotation) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"1 2 +", "1 2 +"},
      {"\x1b]2;PWNED\x07 \x1b[8m", "^[]2;PWNED^G ^[[8m"},
      {std::string("\0\x01\x1f\x7f", 4), "^@^A^_^?"},
      {"\u0080\u009b1m\u009f", "^[@^[[1m^[_"},                   // C1, CSI among them
      {"\xc2\xa0\xc2\xbb\xc3\x80", "\xc2\xa0\xc2\xbb\xc3\x80"},  // printable after C1
      // A lone byte is no C1 character in UTF-8, but an 8-bit terminal would
      // take 0x9B for one: every byte outside a valid sequence shows its value.
      {"\xc2", "\\xc2"},
      {"\x9b=", "\\x9b="},
      {"a\xff\xfe\x80"
       "b",
       "a\\xff\\xfe\\x80b"},
      {"\xe2\x82 \xe2\x82\xac", "\\xe2\\x82 \xe2\x82\xac"},  // cut short, then whole
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                   // a surrogate is no character
      {"\xc0\xaf", "\\xc0\\xaf"},                            // nor an overlong form
      {"\xe4\xb8\xad\x9b", "\xe4\xb8\xad\\x9b"},
      {"a\tb\r", "a^Ib^M"},
      // Format characters that would hide or reorder text show their code
      // point: a right-to-left override would draw "1 2 +" as "+ 2 1".
      {"\u202e1 2 +\u202c", "\\u202e1 2 +\\u202c"},
      {"a\u200bb\u200c\u200d\u200e\u200f", "a\\u200bb\\u200c\\u200d\\u200e\\u200f"},
      {"\u2066\u2067\u2068\u2069\u061c", "\\u2066\\u2067\\u2068\\u2069\\u061c"},
      {"\ufeff\u2060\u00ad\U000e0041", "\\ufeff\\u2060\\u00ad\\ue0041"},
      {"\u200a\u2010\u2070\u0301", "\u200a\u2010\u2070\u0301"},  // around them: as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Visible(c.text), c.shown);
    EXPECT_EQ(DisplayWidth(Visible(c.text)), DisplayWidth(c.shown));
  }
}

TEST(WithoutEscapes, DropsEscapeSequencesOrOnlyColours) {
  struct Case {
    std::string text;
    std::string plain;       // without any
    std::string uncoloured;  // without colours
  } cases[] = {
      {"kalk [0]\x1b[31m\xc2\xbb\x1b[0m ", "kalk [0]\xc2\xbb ", "kalk [0]\xc2\xbb "},
      {"\x1b[1;32mok\x1b[m", "ok", "ok"},
      {"a\x1b[2Jb\x1b[7mc", "abc", "a\x1b[2Jbc"},
      {"\x1b[31", "\x1b[31", "\x1b[31"},  // not a whole sequence
      {"\x1b"
       "b",
       "\x1b"
       "b",
       "\x1b"
       "b"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithoutEscapes(c.text), c.plain);
    EXPECT_EQ(WithoutEscapes(c.text, true), c.uncoloured);
  }
}

TEST(EscapeLength, FindsControlSequences) {
  EXPECT_EQ(EscapeLength("\x1b[31m", 0), 5u);
  EXPECT_EQ(EscapeLength("\x1b[0m rest", 0), 4u);
  EXPECT_EQ(EscapeLength("\x1b[?25h", 0), 6u);
  EXPECT_EQ(EscapeLength("\x1b[31", 0), 0u);  // no final byte yet
  EXPECT_EQ(EscapeLength("\x1bO", 0), 0u);
  EXPECT_EQ(EscapeLength("x\x1b[m", 1), 3u);
}

}  // namespace
}  // namespace text
