// The one safe form of texts from outside: nothing a terminal acts on gets
// through, a long text is cut at a character's end, and escaping twice
// changes nothing.
#include "escape.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(Shown, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string text;
    bool lines;
    std::string shown;
  };
  const Case cases[] = {
      {"plain words", false, "plain words"},
      {"\x1b]2;title\a", false, "\\x1b]2;title\\a"},
      {"\x1b[2J boom", true, "\\x1b[2J boom"},
      {"a\nb\tc\r", false, "a\\nb\\tc\\r"},
      // A traceback keeps its lines, and only them.
      {"a\nb\tc\r\x7f", true, "a\nb\tc\\r\\x7f"},
      {"\x9b"
       "31m",
       false, "\\x9b31m"},  // a lone byte: an 8-bit CSI
      {"\xe2\x80\xae"
       "evil",
       false, "\\u202eevil"},                                           // right-to-left override
      {"caf\xc3\xa9 \xe2\x82\xac", false, "caf\xc3\xa9 \xe2\x82\xac"},  // printable stays
      {"back\\slash \"quote\"", false, "back\\slash \"quote\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shown(c.text, kMessageMax, c.lines), c.shown);
    // Escaped again, nothing changes: a message may quote a quoted text.
    EXPECT_EQ(Shown(c.shown, kMessageMax, c.lines), c.shown);
  }
}

TEST(Shown, CutsALongTextAtTheEndOfACharacter) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  struct Case {
    std::string text;
    std::size_t max;
    std::string shown;
  };
  const Case cases[] = {
      {std::string(64, 'a'), 64, std::string(64, 'a')},  // as long as allowed: whole
      {std::string(65, 'a'), 64, std::string(60, 'a') + "..."},
      {std::string(100000, '1'), 64, std::string(60, '1') + "..."},
      // 59 bytes, then a character that would end past the 60th: left out.
      {std::string(59, 'a') + euro + "bbbbbb", 64, std::string(59, 'a') + "..."},
      {std::string(57, 'a') + euro + "bbbbbb", 64, std::string(57, 'a') + euro + "..."},
      // The cut comes first, then the escapes, which may make it longer.
      {std::string(70, '\x1b'), 64,
       [] {
         std::string s;
         for (int k = 0; k < 60; ++k) s += "\\x1b";
         return s + "...";
       }()},
      {"abcdef", 3, "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Shown(c.text, c.max), c.shown);
    EXPECT_LE(ShownPart(c.text, c.max).size(), c.max);
  }
}

}  // namespace
}  // namespace text
