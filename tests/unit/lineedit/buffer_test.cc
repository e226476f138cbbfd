/*
 * Runs a LineBuffer through cursor moves, deletions, kills, yanks and inserts, and compares the
 * outcome as one string in which '|' marks the cursor. make() builds a buffer from such a string
 * and show() writes it back, so a single comparison covers text and cursor together. Kills also go
 * into a KillBuffer, which keeps its text between calls and joins a kill to the one before unless
 * Break() came between them, so the order of calls matters there. Cursor positions are byte
 * offsets, which is why multibyte characters are spelled as byte escapes.
 */
#include "lineedit/buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lineedit {
namespace {

// A line is written with '|' where the cursor is.
LineBuffer make(std::string_view marked) {
  // For "ab|c" this gives 2, so the text becomes "abc" with the cursor at byte 2. The mark must be
  // present: with npos, at + 1 wraps to 0 and the whole text is appended a second time.
  std::size_t at = marked.find('|');
  std::string text(marked.substr(0, at));
  text += marked.substr(at + 1);
  LineBuffer b;
  b.Set(text, at);
  return b;
}

std::string show(const LineBuffer& b) {
  std::string s = b.text();
  s.insert(b.cursor(), "|");
  return s;
}

// done is the expected return value: true in the rows where text or cursor changes, false where
// both stay as they were.
struct Case {
  const char* name;
  // A pointer to a member function fits here because std::function calls it on the object its
  // first argument points to.
  std::function<bool(LineBuffer*)> op;
  const char* before;
  const char* after;
  bool done;
};

TEST(LineBuffer, Moves) {
  // The euro literal is split since a hex escape takes in each hex digit that follows, so "\xac1"
  // would be read as one escape. The word moves cross blanks first, then a word: in "12 34  |"
  // WordLeft goes from 7 to 5 over the blanks, then to 3 over "34".
  const Case cases[] = {
      {"Home", &LineBuffer::Home, "ab|c", "|abc", true},
      {"Home at start", &LineBuffer::Home, "|abc", "|abc", false},
      {"End", &LineBuffer::End, "a|bc", "abc|", true},
      {"End at end", &LineBuffer::End, "abc|", "abc|", false},
      {"Left", &LineBuffer::Left, "ab|c", "a|bc", true},
      {"Left at start", &LineBuffer::Left, "|abc", "|abc", false},
      {"Left over two bytes", &LineBuffer::Left, "a\xc2\xbb|", "a|\xc2\xbb", true},
      {"Left over four bytes", &LineBuffer::Left, "\xf0\x9f\x98\x80|", "|\xf0\x9f\x98\x80", true},
      {"Right", &LineBuffer::Right, "a|bc", "ab|c", true},
      {"Right over three bytes", &LineBuffer::Right,
       "|\xe2\x82\xac"
       "1",
       "\xe2\x82\xac|1", true},
      {"Right at end", &LineBuffer::Right, "abc|", "abc|", false},
      {"WordLeft", &LineBuffer::WordLeft, "12 34 5|6", "12 34 |56", true},
      {"WordLeft over blanks", &LineBuffer::WordLeft, "12 34  |", "12 |34  ", true},
      {"WordLeft at start", &LineBuffer::WordLeft, "|12", "|12", false},
      {"WordLeft of blanks", &LineBuffer::WordLeft, "  |x", "|  x", true},
      {"WordRight", &LineBuffer::WordRight, "1|2 34", "12| 34", true},
      {"WordRight over blanks", &LineBuffer::WordRight, "12| \t34 5", "12 \t34| 5", true},
      {"WordRight at end", &LineBuffer::WordRight, "12|", "12|", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer b = make(c.before);
    EXPECT_EQ(c.op(&b), c.done);
    EXPECT_EQ(show(b), c.after);
  }
}

TEST(LineBuffer, Deletes) {
  // The stray byte row removes one byte only, because the \xa9 before it already completes the
  // two-byte character. Transpose swaps the characters on both sides of the cursor and steps past
  // them, so the multibyte row moves it from 2 to 5; at the end of the line it swaps the last two
  // instead.
  const Case cases[] = {
      {"Backspace", &LineBuffer::Backspace, "ab|c", "a|c", true},
      {"Backspace on empty", &LineBuffer::Backspace, "|", "|", false},
      {"Backspace at start", &LineBuffer::Backspace, "|ab", "|ab", false},
      {"Backspace a two-byte char", &LineBuffer::Backspace, "1\xc2\xbb|2", "1|2", true},
      {"Backspace a stray byte", &LineBuffer::Backspace, "\xc3\xa9\xa9|", "\xc3\xa9|", true},
      {"Delete", &LineBuffer::DeleteForward, "a|bc", "a|c", true},
      {"Delete at end", &LineBuffer::DeleteForward, "ab|", "ab|", false},
      {"Delete a CJK char", &LineBuffer::DeleteForward,
       "|\xe4\xb8\xad"
       "x",
       "|x", true},
      // Deleting what stood between a lead byte and its continuation byte
      // makes them one character; the cursor may not stay inside it.
      {"Delete joins bytes", &LineBuffer::DeleteForward, "\xc3|a\xa9", "\xc3\xa9|", true},
      {"Backspace joins bytes", &LineBuffer::Backspace,
       "\xc3"
       "a|\xa9",
       "\xc3\xa9|", true},
      {"Transpose in the middle", &LineBuffer::Transpose, "a|bc", "ba|c", true},
      {"Transpose at the end", &LineBuffer::Transpose, "abc|", "acb|", true},
      {"Transpose at the start", &LineBuffer::Transpose, "|ab", "|ab", false},
      {"Transpose one char", &LineBuffer::Transpose, "a|", "a|", false},
      {"Transpose one wide char", &LineBuffer::Transpose, "\xe4\xb8\xad|", "\xe4\xb8\xad|", false},
      {"Transpose multibyte", &LineBuffer::Transpose, "\xc2\xbb|\xe2\x82\xac",
       "\xe2\x82\xac\xc2\xbb|", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer b = make(c.before);
    EXPECT_EQ(c.op(&b), c.done);
    EXPECT_EQ(show(b), c.after);
  }
}

TEST(LineBuffer, KillsFeedTheKillBuffer) {
  struct KillCase {
    const char* name;
    bool (LineBuffer::*op)(KillBuffer*);
    const char* before;
    const char* after;
    const char* killed;  // nullptr: nothing to do
  } cases[] = {
      {"word before", &LineBuffer::KillWordBefore, "2 3 +|", "2 3 |", "+"},
      {"word before with blanks", &LineBuffer::KillWordBefore, "2 sqrt  |", "2 |", "sqrt  "},
      {"word before mid word", &LineBuffer::KillWordBefore, "12 34|56", "12 |56", "34"},
      {"word before at start", &LineBuffer::KillWordBefore, "|12", "|12", nullptr},
      {"word after", &LineBuffer::KillWordAfter, "1|2 34", "1| 34", "2"},
      {"word after with blanks", &LineBuffer::KillWordAfter, "12|  34 5", "12| 5", "  34"},
      {"word after at end", &LineBuffer::KillWordAfter, "12|", "12|", nullptr},
      {"to end", &LineBuffer::KillToEnd, "12| 34", "12|", " 34"},
      {"to end at end", &LineBuffer::KillToEnd, "12|", "12|", nullptr},
      {"to start", &LineBuffer::KillToStart, "12 |34", "|34", "12 "},
      {"to start at start", &LineBuffer::KillToStart, "|34", "|34", nullptr},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer b = make(c.before);
    KillBuffer kill;
    // The seed shows that a kill with nothing to do leaves the earlier text alone. Without the
    // Break() after it, the text killed by the row would join "old" instead of replacing it.
    kill.Kill("old", false);
    kill.Break();
    EXPECT_EQ((b.*c.op)(&kill), c.killed != nullptr);
    EXPECT_EQ(show(b), c.after);
    EXPECT_EQ(kill.text(), c.killed ? c.killed : "old");
  }
}

TEST(LineBuffer, YankInsertsTheTextKilledLast) {
  LineBuffer b = make("1 2 3|");
  KillBuffer kill;
  EXPECT_FALSE(b.Yank(kill));  // nothing killed yet
  ASSERT_TRUE(b.KillWordBefore(&kill));
  ASSERT_TRUE(b.Home());
  // Break() ends the row of kills but keeps the text, so Yank still finds "3".
  kill.Break();
  ASSERT_TRUE(b.Yank(kill));
  EXPECT_EQ(show(b), "3|1 2 ");
}

TEST(KillBuffer, JoinsKillsInARowInTheirOrder) {
  LineBuffer b = make("a b c|");
  KillBuffer kill;
  ASSERT_TRUE(b.KillWordBefore(&kill));
  // The second kill takes "b ", which lies before "c" on the line and so goes in front of it.
  // Killing forward below adds " b" behind "a".
  ASSERT_TRUE(b.KillWordBefore(&kill));
  EXPECT_EQ(kill.text(), "b c");
  b = make("|a b c");
  // The new line does not reset kill, which still holds "b c"; without this the next kill would be
  // joined to it.
  kill.Break();
  ASSERT_TRUE(b.KillWordAfter(&kill));
  ASSERT_TRUE(b.KillWordAfter(&kill));
  EXPECT_EQ(kill.text(), "a b");
  kill.Break();
  ASSERT_TRUE(b.KillToEnd(&kill));
  EXPECT_EQ(kill.text(), " c");
}

TEST(LineBuffer, InsertAndSet) {
  LineBuffer b;
  b.Insert("2 3");
  // The cursor steps from 3 to 2, and the two-byte insert then leaves it at 4, behind the new
  // text.
  b.Left();
  b.Insert("\xc2\xbb");
  EXPECT_EQ(show(b), "2 \xc2\xbb|3");
  b.Set("12");
  EXPECT_EQ(show(b), "12|");
  // A cursor inside a character moves to its end.
  b.Set("\xe2\x82\xac", 1);
  EXPECT_EQ(b.cursor(), 3u);
}

}  // namespace
}  // namespace lineedit
