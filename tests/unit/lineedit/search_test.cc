/*
 * Checks the search in two layers: the substring match that folds letter case, then Search driven
 * as a user would drive it, over a shared history of five lines. A Search starts from a history,
 * an entry number and a direction, where true means backward; AddText, Again and RemoveChar move
 * it, and entry, match_pos, failing and Status tell where it stands. The order of the calls
 * matters, because each step goes on from the state the earlier ones left.
 */
#include "lineedit/search.h"

#include <gtest/gtest.h>

namespace lineedit {
namespace {

TEST(FindIgnoringCase, FoldsOnlyTheLettersAToZ) {
  struct Case {
    const char* haystack;
    const char* needle;
    std::size_t pos;
  } cases[] = {
      {"2 SQRT", "sqrt", 2},
      {"2 sqrt", "SQRT", 2},
      {"SqrtPi", "tp", 3},
      {"abc", "", 0},
      {"abc", "abcd", std::string::npos},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9", 3},  // É is not é
      {"\xc3\x89t\xc3\xa9", "\xc3\x89T", 0},
      {"[x]", "{X}", std::string::npos},  // no folding beyond letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindIgnoringCase(c.haystack, c.needle), c.pos) << c.haystack << " / " << c.needle;
  }
}

class SearchTest : public ::testing::Test {
 protected:
  // Entry 0 is the oldest line and size(), here 5, stands for the line being typed, one past
  // "clear". The two sqrt lines, at 1 and 3, differ in case, so one search text must find both.
  SearchTest() : history_(10) {
    for (const char* line : {"1 2 +", "sqrt 2", "3 4 *", "SQRT 9", "clear"}) history_.Add(line);
  }
  History history_;
};

TEST_F(SearchTest, BackwardFromTheLineBeingTyped) {
  Search s(history_, history_.size(), true);
  EXPECT_EQ(s.Status(), "bck-i-search: ");
  EXPECT_EQ(s.entry(), Search::npos);
  s.AddText("s");
  EXPECT_EQ(s.entry(), 3u);  // "SQRT 9"
  // The longer text no longer fits entry 3, "SQRT 9", so the search moves on to an older line.
  s.AddText("qrt 2");
  EXPECT_EQ(s.entry(), 1u);
  EXPECT_EQ(s.match_pos(), 0u);
  EXPECT_FALSE(s.failing());
  EXPECT_EQ(s.Status(), "bck-i-search: sqrt 2");
}

TEST_F(SearchTest, AgainFindsOlderThenNewerMatches) {
  Search s(history_, history_.size(), true);
  s.AddText("sqrt");
  EXPECT_EQ(s.entry(), 3u);
  s.Again(true);
  EXPECT_EQ(s.entry(), 1u);
  s.Again(true);  // nothing older: the last match stays shown
  EXPECT_TRUE(s.failing());
  EXPECT_EQ(s.entry(), 1u);
  EXPECT_EQ(s.Status(), "failing bck-i-search: sqrt");
  // Turning round starts from the entry still shown, 1, so the next newer match is 3.
  s.Again(false);
  EXPECT_FALSE(s.failing());
  EXPECT_EQ(s.entry(), 3u);
  EXPECT_EQ(s.Status(), "fwd-i-search: sqrt");
}

TEST_F(SearchTest, FailsWhenNothingMatchesAndRecoversOnBackspace) {
  Search s(history_, history_.size(), true);
  s.AddText("4 *");
  EXPECT_EQ(s.entry(), 2u);
  EXPECT_EQ(s.match_pos(), 2u);
  s.AddText("x");
  EXPECT_TRUE(s.failing());
  EXPECT_EQ(s.Status(), "failing bck-i-search: 4 *x");
  s.RemoveChar();
  EXPECT_FALSE(s.failing());
  EXPECT_EQ(s.entry(), 2u);
  EXPECT_EQ(s.text(), "4 *");
}

TEST_F(SearchTest, ForwardFromABrowsedEntry) {
  Search s(history_, 1, false);
  s.AddText("SQ");
  EXPECT_EQ(s.entry(), 1u);  // the browsed entry itself counts
  s.Again(false);
  EXPECT_EQ(s.entry(), 3u);
  Search newest(history_, history_.size(), false);
  newest.AddText("1");
  EXPECT_TRUE(newest.failing());  // nothing is newer than the typed line
  EXPECT_EQ(newest.Status(), "failing fwd-i-search: 1");
}

TEST_F(SearchTest, RemovesWholeCharacters) {
  Search s(history_, history_.size(), true);
  // Two bytes that form one character: a single RemoveChar must take both, or half a character
  // would stay in the text.
  s.AddText("\xc2\xbb");
  s.RemoveChar();
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(s.entry(), Search::npos);
  EXPECT_FALSE(s.failing());
}

}  // namespace
}  // namespace lineedit
