#include "lineedit/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/screen.h"
#include "text.h"

namespace lineedit {
namespace {

using kalktest::Screen;

const std::string kPrompt = "kalk [0]\x1b[31m\xc2\xbb\x1b[0m ";  // ten columns

TEST(PlaceText, WrapsLikeATerminal) {
  struct Case {
    std::string text;
    ScreenPos start;
    int cols;
    ScreenPos end;
  } cases[] = {
      {"abc", {0, 0}, 80, {0, 3}},
      {kPrompt, {0, 0}, 80, {0, 10}},
      {"abcd", {0, 0}, 4, {0, 4}},  // a full row: the cursor waits at the margin
      {"abcde", {0, 0}, 4, {1, 1}},
      {"abcdefghi", {0, 0}, 4, {2, 1}},
      {"a\xe4\xb8\xad", {0, 2}, 4, {1, 2}},  // a wide character does not fit in the last column
      {"\xe4\xb8\xad\xe4\xb8\xad", {0, 0}, 4, {0, 4}},
      {"e\xcc\x81", {0, 3}, 4, {0, 4}},  // the accent shares the column
      {"\x1b[7mab\x1b[0m", {1, 1}, 80, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlaceText(c.text, c.start, c.cols), c.end);
  }
}

TEST(FitToWidth, CutsAtWholeCharactersAndResetsAttributes) {
  EXPECT_EQ(FitToWidth("abcdef", 4), "abcd");
  EXPECT_EQ(FitToWidth("ab", 4), "ab");
  EXPECT_EQ(FitToWidth("a\xe4\xb8\xad\xe4\xb8\xad", 4), "a\xe4\xb8\xad");
  EXPECT_EQ(FitToWidth("\x1b[7mabcdef", 3), "\x1b[7mabc\x1b[0m");
  EXPECT_EQ(FitToWidth("\x1b[7mab\x1b[0m", 2), "\x1b[7mab\x1b[0m");
}

// Lines shown above the prompt are plain text in one row each: control
// characters shown, cut at a whole character with the ellipsis, which never
// makes the row wider.
TEST(CutToWidth, FitsALineInARowWithAnEllipsis) {
  struct Case {
    std::string line;
    int width;
    std::string ellipsis;
    std::string row;
  } cases[] = {
      {"abc", 5, "\u2026", "abc"},
      {"abcde", 5, "...", "abcde"},
      {"abcdef", 5, "\u2026", "abcd\u2026"},
      {"abcdef", 5, "...", "ab..."},
      {"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad", 5, "\u2026", "\xe4\xb8\xad\xe6\x96\x87\u2026"},
      {"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad", 5, "...", "\xe4\xb8\xad..."},
      {"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad", 4, "...", "..."},
      {"1: \x1b[2J", 20, "...", "1: ^[[2J"},
      {"1: \x1b[2J", 6, "...", "1: ..."},
      {"abcdef", 2, "...", "ab"},  // narrower than the ellipsis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " in " + std::to_string(c.width));
    const std::string row = CutToWidth(c.line, c.width, c.ellipsis);
    EXPECT_EQ(row, c.row);
    EXPECT_LE(text::DisplayWidth(row), c.width);
  }
}

std::vector<Candidate> candidates(std::vector<std::string> words) {
  std::vector<Candidate> out;
  for (std::string& w : words) out.push_back({"", w + " "});
  return out;
}

TEST(FormatColumns, LaysWordsOutRowByRowInTheirOrder) {
  std::vector<Candidate> sqrt = candidates({"Sqrt2", "SqrtE", "SqrtPi", "SqrtPhi"});
  EXPECT_EQ(FormatColumns(sqrt, -1, 80),
            std::vector<std::string>{"Sqrt2    SqrtE    SqrtPi   SqrtPhi"});
  EXPECT_EQ(FormatColumns(sqrt, 1, 80),
            std::vector<std::string>{"Sqrt2    \x1b[7mSqrtE\x1b[0m    SqrtPi   SqrtPhi"});
  EXPECT_EQ(FormatColumns(sqrt, -1, 20),
            (std::vector<std::string>{"Sqrt2    SqrtE", "SqrtPi   SqrtPhi"}));
  EXPECT_EQ(FormatColumns(candidates({"mean", "median"}), 0, 80),
            std::vector<std::string>{"\x1b[7mmean\x1b[0m    median"});
  // A word wider than the screen is cut.
  EXPECT_EQ(FormatColumns(candidates({"abcdefgh", "x"}), -1, 5),
            (std::vector<std::string>{"abcd", "x"}));
}

// A list taller than its room: the page that holds the chosen word, in the
// order given, and a count of the words left out.
TEST(FormatColumns, ShowsThePageThatFitsAndCountsTheRest) {
  // Words of five letters, "aaaaa" to "zzzzz", three to a row of 22.
  std::vector<std::string> letters;
  for (char c = 'a'; c <= 'z'; ++c) letters.emplace_back(5, c);
  const std::vector<Candidate> words = candidates(letters);
  // A row of the list from its letters; '*' marks the chosen word.
  auto row = [](std::string_view spec) {
    std::string out;
    for (std::size_t i = 0; i < spec.size(); ++i) {
      if (spec[i] == '*') continue;
      if (!out.empty()) out += "  ";
      std::string word(5, spec[i]);
      out += i > 0 && spec[i - 1] == '*' ? "\x1b[7m" + word + "\x1b[0m" : word;
    }
    return out;
  };
  struct Case {
    int max_rows;
    int selected;
    std::vector<std::string> rows;
  } cases[] = {
      {9,
       -1,
       {row("abc"), row("def"), row("ghi"), row("jkl"), row("mno"), row("pqr"), row("stu"),
        row("vwx"), row("yz")}},
      {4, -1, {row("abc"), row("def"), row("ghi"), "... and 17 more"}},
      {4, 0, {row("*abc"), row("def"), row("ghi"), "... and 17 more"}},
      {4, 10, {row("j*kl"), row("mno"), row("pqr"), "... and 17 more"}},
      {4, 25, {row("stu"), row("vwx"), row("y*z"), "... and 18 more"}},
      {1, 4, {row("d*ef"), "... and 23 more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_rows) + " rows, selected " + std::to_string(c.selected));
    EXPECT_EQ(FormatColumns(words, c.selected, 22, c.max_rows), c.rows);
  }
  // Without a bound every row is there.
  EXPECT_EQ(FormatColumns(words, -1, 22).size(), 9u);
}

TEST(Renderer, DrawsThePromptTextAndCursor) {
  Renderer r;
  std::string out;
  r.Draw("> ", "2 3", 1, {}, 80, &out);
  EXPECT_EQ(out, "\r\x1b[J> 2 3\r\x1b[3C");
  out.clear();
  // The prompt stays; the text goes from where it changed.
  r.Draw("> ", "", 0, {}, 80, &out);
  EXPECT_EQ(out, "\r\x1b[2C\x1b[J");
}

TEST(Renderer, MeasuresThePromptWithoutItsEscapeSequences) {
  Renderer r;
  std::string out;
  r.Draw(kPrompt, "5", 1, {}, 80, &out);
  EXPECT_EQ(out, "\r\x1b[J" + kPrompt + "5\r\x1b[11C");
}

TEST(Renderer, FollowsAWrappedLine) {
  Renderer r;
  std::string out;
  // Ten columns of prompt fill the row; the text starts the next one.
  r.Draw(kPrompt, "123", 1, {}, 10, &out);
  EXPECT_EQ(out, "\r\x1b[J" + kPrompt + "123\r\x1b[1C");
  out.clear();
  // Only the cursor moves, within the second row.
  r.Draw(kPrompt, "123", 0, {}, 10, &out);
  EXPECT_EQ(out, "\r");
  out.clear();
  r.Draw(kPrompt, "", 0, {}, 10, &out);
  EXPECT_EQ(out, "\x1b[J");
  out.clear();
  // Another prompt: back up to the prompt's row to draw it all anew.
  r.Draw(kPrompt, "1", 1, {}, 10, &out);
  out.clear();
  r.Draw("> ", "abcdefghijkl", 0, {}, 10, &out);
  EXPECT_EQ(out, "\x1b[1A\r\x1b[J> abcdefghijkl\x1b[1A\r\x1b[2C");
}

TEST(Renderer, LeavesTheMarginWhenTheTextFillsARow) {
  Renderer r;
  std::string out;
  r.Draw("> ", "abcdefgh", 8, {}, 10, &out);
  EXPECT_EQ(out, "\r\x1b[J> abcdefgh\r\n\r");
}

// A line holding escape sequences (from the history, say) is drawn as text:
// the terminal gets no ESC or BEL from it, and the cursor counts the caret
// forms' columns.
TEST(Renderer, DrawsControlCharactersOfTheLineVisibly) {
  struct Case {
    std::string text;
    std::size_t cursor;
    int cols;
    std::string out;
  } cases[] = {
      {"1 \x1b]2;PWNED\x07 +", 2, 80, "\r\x1b[J> 1 ^[]2;PWNED^G +\r\x1b[4C"},
      {"1 \x1b]2;PWNED\x07 +", 13, 80, "\r\x1b[J> 1 ^[]2;PWNED^G +\r\x1b[17C"},
      {"\u009b8m", 2, 80, "\r\x1b[J> ^[[8m\r\x1b[5C"},
      // A lone byte shows its value, four columns wide.
      {"\x9b"
       "8m",
       1, 80, "\r\x1b[J> \\x9b8m\r\x1b[6C"},
      {"abcde\xff", 6, 10, "\r\x1b[J> abcde\\xff\r\x1b[1C"},
      // A right-to-left override shows its code point instead of turning the line.
      {"1\u202e2", 4, 80, "\r\x1b[J> 1\\u202e2\r\x1b[9C"},
      // Caret forms wrap like any text: "^A" fills the row, the cursor is on the next.
      {"abcdef\x01x", 7, 10, "\r\x1b[J> abcdef^Ax\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Renderer r;
    std::string out;
    r.Draw("> ", c.text, c.cursor, {}, c.cols, &out);
    EXPECT_EQ(out, c.out);
  }
  // In the completion list too.
  EXPECT_EQ(FormatColumns(candidates({"a\x1b[2J", "b"}), -1, 80),
            std::vector<std::string>{"a^[[2J  b"});
}

// A drawing with the same prompt and width as the last one sends the text
// from its first change on (typing or pasting at the end: only the new
// text), clearing the rest of the screen when something drawn goes; another
// prompt or width draws the line anew.
TEST(Renderer, DrawsFromTheFirstChange) {
  struct Drawing {
    std::string prompt = "> ";
    std::string text;
    std::size_t cursor;
    std::vector<std::string> below = {};
    int cols = 10;
  };
  struct Case {
    const char* name;
    Drawing first, second;
    std::string out;  // of the second drawing
  } cases[] = {
      {"added", {.text = "12", .cursor = 2}, {.text = "1234", .cursor = 4}, "34"},
      {"nothing added", {.text = "12", .cursor = 2}, {.text = "12", .cursor = 2}, ""},
      {"fills the row",
       {.text = "abc", .cursor = 3},
       {.text = "abcdefgh", .cursor = 8},
       "defgh\r\n"},
      {"after a full row",
       {.text = "abcdefgh", .cursor = 8},
       {.text = "abcdefghij", .cursor = 10},
       "ij"},
      {"control characters",
       {.text = "1", .cursor = 1},
       {.text = "1\x1b[8m", .cursor = 5},
       "^[[8m"},
      {"a wide character at the margin",
       {.text = "abcdefg", .cursor = 7},
       {.text = "abcdefg\xe4\xb8\xad", .cursor = 10},
       "\xe4\xb8\xad"},
      {"changed text",
       {.text = "12", .cursor = 2},
       {.text = "13", .cursor = 2},
       "\r\x1b[3C\x1b[J3"},
      {"cursor not at the end",
       {.text = "12", .cursor = 2},
       {.text = "123", .cursor = 1},
       "3\r\x1b[3C"},
      {"was not at the end",
       {.text = "12", .cursor = 0},
       {.text = "123", .cursor = 3},
       "\r\x1b[4C3"},
      {"only the cursor moves",
       {.text = "12", .cursor = 2},
       {.text = "12", .cursor = 0},
       "\r\x1b[2C"},
      // An insertion in the middle: from there to the end, then back.
      {"inserted in the middle",
       {.text = "1234", .cursor = 2},
       {.text = "12ab34", .cursor = 4},
       "\x1b[Jab34\r\x1b[6C"},
      {"inserted on the row above the end",
       {.text = "abcdefghijkl", .cursor = 3},
       {.text = "abcXdefghijkl", .cursor = 4},
       "\x1b[JXdefghijkl\x1b[1A\r\x1b[6C"},
      {"deleted in the middle",
       {.text = "abcdefghijkl", .cursor = 3},
       {.text = "abdefghijkl", .cursor = 2},
       "\r\x1b[4C\x1b[Jdefghijkl\x1b[1A\r\x1b[4C"},
      // The change is below the cursor: down to it first.
      {"changed on a row below",
       {.text = "abcdefghijkl", .cursor = 0},
       {.text = "abcdefghijkX", .cursor = 0},
       "\x1b[1B\r\x1b[3C\x1b[JX\x1b[1A\r\x1b[2C"},
      {"lines below",
       {.text = "12", .cursor = 2},
       {.text = "123", .cursor = 3, .below = {"x"}},
       "3\r\nx\x1b[1A\r\x1b[5C"},
      {"lines below before",
       {.text = "12", .cursor = 2, .below = {"x"}},
       {.text = "123", .cursor = 3},
       "\x1b[J3"},
      {"another prompt",
       {.text = "1", .cursor = 1},
       {.prompt = ">> ", .text = "12", .cursor = 2},
       "\r\x1b[J>> 12\r\x1b[5C"},
      {"narrower",
       {.text = "1", .cursor = 1},
       {.text = "12", .cursor = 2, .cols = 20},
       "\r\x1b[J> 12\r\x1b[4C"},
      // The cursor left the full row, and a combining mark belongs there:
      // the character it joins is drawn again.
      {"combining mark after a full row",
       {.text = "abcdefgh", .cursor = 8},
       {.text = "abcdefgh\xcc\x81", .cursor = 10},
       "\x1b[1A\r\x1b[9C\x1b[Jh\xcc\x81\r\n"},
      // A mark at the start would join the prompt, which is drawn again.
      {"combining mark at the start",
       {.text = "a", .cursor = 1},
       {.text = "\xcc\x81", .cursor = 2},
       "\r\x1b[J> \xcc\x81\r\x1b[2C"},
      // The new byte makes one character of two lone ones, or a C1
      // character of a lone byte: what was drawn no longer holds.
      {"bytes joined",
       {.text = "\xe2\x82", .cursor = 2},
       {.text = "\xe2\x82\xac", .cursor = 3},
       "\x1b[1A\r\x1b[2C\x1b[J\xe2\x82\xac"},  // "\xe2\x82" filled the row
      {"C1 joined",
       {.text = "\xc2", .cursor = 1},
       {.text = "\xc2\x9b", .cursor = 2},
       "\r\x1b[2C\x1b[J^[["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r;
    std::string out;
    r.Draw(c.first.prompt, c.first.text, c.first.cursor, c.first.below, c.first.cols, &out);
    out.clear();
    r.Draw(c.second.prompt, c.second.text, c.second.cursor, c.second.below, c.second.cols, &out);
    EXPECT_EQ(out, c.out);
  }
}

// Draws on `screen` after what `renderer` drew there before; the screen
// must look as a drawing of the whole line on an empty one does.
::testing::AssertionResult drawsAsWhole(Renderer& renderer, Screen& screen,
                                        const std::string& prompt, const std::string& text,
                                        std::size_t cursor, const std::vector<std::string>& below,
                                        int cols) {
  std::string out;
  renderer.Draw(prompt, text, cursor, below, cols, &out);
  screen.Write(out);
  Renderer whole;
  Screen expected(cols);
  out.clear();
  whole.Draw(prompt, text, cursor, below, cols, &out);
  expected.Write(out);
  if (screen.Shown() == expected.Shown()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << cols << " columns, text " << ::testing::PrintToString(text) << ", cursor " << cursor
         << ":\n"
         << screen.Shown() << "\ninstead of\n"
         << expected.Shown();
}

// Drawn piece by piece at the end, the line looks on screen as it does drawn
// whole: text of every kind of width, control characters, and lone bytes
// that later ones join, at several widths.
TEST(Renderer, AddingAtTheEndShowsWhatAWholeDrawingShows) {
  const std::string pieces[] = {"a",    "bc",   " ",      "\xe4\xb8\xad", "\xcc\x81",
                                "\x1b", "\x01", "\xc2",   "\x9b",         "\xe2",
                                "\x82", "\xac", "defghij"};
  std::mt19937 random(16);
  for (int cols : {4, 5, 7, 10, 13}) {
    for (int round = 0; round < 100; ++round) {
      const std::string prompt = round % 2 == 0 ? "> " : kPrompt;
      Renderer adding;
      Screen screen(cols);
      std::string text;
      for (int step = 0; step < 12; ++step) {
        text += pieces[random() % std::size(pieces)];
        ASSERT_TRUE(drawsAsWhole(adding, screen, prompt, text, text.size(), {}, cols));
      }
    }
  }
}

// Edited anywhere, drawn from the first change on, the line looks on screen
// as it does drawn whole: insertions and deletions at random places, the
// cursor anywhere, lines below coming and going, at several widths.
TEST(Renderer, EditingAnywhereShowsWhatAWholeDrawingShows) {
  const std::string pieces[] = {"a",    "bc",   " ",    "\xe4\xb8\xad", "\xcc\x81", "\x1b",
                                "\x01", "\xc2", "\x9b", "\xe2",         "\x82",     "defghij"};
  const std::vector<std::string> belows[] = {{}, {}, {"bck-i-search: x"}, {"ab  cd", "ef"}};
  std::mt19937 random(24);
  for (int cols : {4, 5, 7, 10, 13}) {
    for (int round = 0; round < 100; ++round) {
      const std::string prompt = round % 2 == 0 ? "> " : kPrompt;
      Renderer editing;
      Screen screen(cols);
      std::string text;
      for (int step = 0; step < 16; ++step) {
        std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        if (random() % 3 == 0 && !text.empty()) {
          text.erase(at, 1 + random() % 3);
        } else {
          text.insert(at, pieces[random() % std::size(pieces)]);
        }
        const std::size_t cursor = text.empty() ? 0 : random() % (text.size() + 1);
        const std::vector<std::string>& below = belows[random() % std::size(belows)];
        ASSERT_TRUE(drawsAsWhole(editing, screen, prompt, text, cursor, below, cols))
            << "step " << step;
      }
    }
  }
}

TEST(Renderer, KeepsTrackOfRowsWhileAdding) {
  Renderer r;
  std::string out;
  r.Draw("> ", "abc", 3, {}, 10, &out);
  r.Draw("> ", "abcdefghijkl", 12, {}, 10, &out);
  r.Draw("> ", "abcdefghijklmnopqrstu", 21, {}, 10, &out);
  out.clear();
  // Two rows down from the prompt's: back up there.
  r.Draw("> ", "abcdefghijklmnopqrstu", 0, {}, 10, &out);
  EXPECT_EQ(out, "\x1b[2A\r\x1b[2C");
  r.Draw("> ", "abcdefghijklmnopqrstu", 21, {}, 10, &out);
  out.clear();
  r.Draw(">> ", "abcdefghijklmnopqrstu", 21, {}, 10, &out);
  EXPECT_EQ(out, "\x1b[2A\r\x1b[J>> abcdefghijklmnopqrstu\r\x1b[4C");
  // After a reset nothing counts as drawn.
  r.Reset();
  out.clear();
  r.Draw("> ", "ab", 2, {}, 10, &out);
  r.Reset();
  out.clear();
  r.Draw("> ", "abc", 3, {}, 10, &out);
  EXPECT_EQ(out, "\r\x1b[J> abc\r\x1b[5C");
}

TEST(Renderer, DrawsLinesBelowAndComesBack) {
  Renderer r;
  std::string out;
  r.Draw("> ", "Sqrt", 4, {"Sqrt2    SqrtE", "SqrtPi   SqrtPhi"}, 80, &out);
  EXPECT_EQ(out, "\r\x1b[J> Sqrt\r\nSqrt2    SqrtE\r\nSqrtPi   SqrtPhi\x1b[2A\r\x1b[6C");
  out.clear();
  // Clearing from the end of the text down removes the list again.
  r.Draw("> ", "Sqrt", 4, {}, 80, &out);
  EXPECT_EQ(out, "\x1b[J");
  out.clear();
  r.Draw("> ", "abcdefgh", 8, {"bck-i-search: x"}, 10, &out);
  // The cursor's row, after a full one, stays free of the search line.
  EXPECT_EQ(out, "\r\x1b[J> abcdefgh\r\n\r\nbck-i-sea\x1b[1A\r");
}

// The rows above the prompt come before it in a whole drawing; typing
// leaves them be, and new rows, or a new width, draw everything anew from
// the first of the rows drawn before.
TEST(Renderer, DrawsTheRowsAboveThePrompt) {
  Renderer r;
  Screen screen(80);
  std::string out;
  r.SetAbove({"2: 3", "1: 4"});
  r.Draw("> ", "+", 1, {}, 80, &out);
  EXPECT_EQ(out, "\r\x1b[J2: 3\r\n1: 4\r\n> +\r\x1b[3C");
  screen.Write(out);
  out.clear();
  r.Draw("> ", "+ 5", 3, {}, 80, &out);
  EXPECT_EQ(out, " 5");
  screen.Write(out);
  EXPECT_EQ(screen.Shown(), "2: 3|\n1: 4|\n> + 5|\ncursor 2,5");
  out.clear();
  r.SetAbove({"1: 7"});
  r.Draw("> ", "", 0, {}, 80, &out);
  EXPECT_EQ(out, "\x1b[2A\r\x1b[J1: 7\r\n> \r\x1b[2C");
  screen.Write(out);
  EXPECT_EQ(screen.Shown(), "1: 7|\n>|\ncursor 1,2");
  out.clear();
  // From a wrapped line too, and a row of the full width leaves no gap.
  r.Draw("> ", "abcdefghij", 10, {}, 10, &out);
  screen.Write(out);
  out.clear();
  r.SetAbove({"1234567890"});
  r.Draw("> ", "abcdefghij", 10, {}, 10, &out);
  EXPECT_EQ(out, "\x1b[2A\r\x1b[J1234567890\r\n> abcdefghij\r\x1b[2C");
  Screen narrow(10);
  narrow.Write(std::string(2, '\n') + out);  // the cursor's row of the last drawing
  EXPECT_EQ(narrow.Shown(), "1234567890|\n> abcdefgh|\nij|\ncursor 2,2");
}

// A line taller than the window (four rows here) is drawn as the rows
// around the cursor that the window holds, each ended by the renderer:
// never more rows than the window has, nor a move above its top row. The
// rows stay while the cursor moves among them; a line that fits again is
// drawn whole.
TEST(Renderer, DrawsOnlyTheRowsOnScreenOfALineTallerThanTheWindow) {
  std::string text;
  for (int i = 0; i < 6; ++i) text += std::string(10, static_cast<char>('a' + i));
  Renderer r;
  r.SetRows(4);
  Screen screen(10);
  auto draw = [&](std::string_view line, std::size_t cursor, std::vector<std::string> below = {}) {
    std::string out;
    r.Draw("> ", line, cursor, below, 10, &out);
    screen.Write(out);
    int newlines = 0;
    for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
      ++newlines;
    }
    EXPECT_LE(newlines, 3) << out;
    return out;
  };
  // "> " and 60 letters: seven rows, the cursor at the end on the last.
  EXPECT_EQ(draw(text, text.size()),
            "\r\x1b[Jccdddddddd\r\nddeeeeeeee\r\neeffffffff\r\nff\r\x1b[2C");
  EXPECT_EQ(screen.Shown(), "ccdddddddd|\nddeeeeeeee|\neeffffffff|\nff|\ncursor 3,2");
  // Within the rows shown, they stay.
  draw(text, 40);
  EXPECT_EQ(screen.Shown(), "ccdddddddd|\nddeeeeeeee|\neeffffffff|\nff|\ncursor 1,2");
  // Home: the first rows, the prompt among them.
  EXPECT_EQ(draw(text, 0),
            "\x1b[1A\r\x1b[J> aaaaaaaa\r\naabbbbbbbb\r\nbbcccccccc\r\n"
            "ccdddddddd\x1b[3A\r\x1b[2C");
  EXPECT_EQ(screen.Shown(), "> aaaaaaaa|\naabbbbbbbb|\nbbcccccccc|\nccdddddddd|\ncursor 0,2");
  // The search line takes a row of the window.
  draw(text, text.size(), {"bck-i-search: x"});
  EXPECT_EQ(screen.Shown(), "ddeeeeeeee|\neeffffffff|\nff|\nbck-i-sea|\ncursor 2,2");
  // Short again: the whole line, from the top of the window.
  draw("abc", 3);
  EXPECT_EQ(screen.Shown(), "> abc|\ncursor 0,5");
  std::string out;
  r.Draw("> ", "abcd", 4, {}, 10, &out);
  EXPECT_EQ(out, "d");  // and drawn from the change on again
}

}  // namespace
}  // namespace lineedit
