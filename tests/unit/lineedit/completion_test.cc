/*
 * Checks which words Complete offers for the word ending at the cursor, and how much of them
 * CommonBeginning finds shared. tree() builds the root used by most tests: a dynamic child that
 * makes its words when called with the line, then the fixed words, and candidates are expected in
 * that order. A candidate holds both the whole word and the part still to be inserted, which
 * words() and inserts() pull out for comparison. Tree words end in a blank, so a word typed in
 * full still has that blank to offer.
 */
#include "lineedit/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lineedit {
namespace {

// The calculator's tree: one dynamic entry, then its 37 words.
const char* const kWords[] = {
    "dump",   "reverse", "debug", "undebug", "clear", "batch",  "shift", "undo",
    "help",   "history", "exit",  "quit",    "+",     "-",      "*",     "/",
    "^",      "%",       "%-",    "%+",      "Pi",    "Phi",    "Sqrt2", "SqrtE",
    "SqrtPi", "SqrtPhi", "Ln2",   "Log2E",   "Ln10",  "Log10E", "sqrt",  "remainder",
    "avg",    "mean",    "min",   "max",     "median"};

CompletionNode tree(std::vector<std::string> scripts, std::string* seen_line = nullptr) {
  CompletionNode root;
  CompletionNode dynamic;
  // scripts is copied into the lambda, but seen_line is kept as a bare pointer, so the string it
  // points to must outlive the returned tree and its copies.
  dynamic.dynamic = [scripts, seen_line](const std::string& line) {
    if (seen_line) *seen_line = line;
    std::vector<std::string> words;
    for (const std::string& s : scripts) words.push_back(s + " ");
    return words;
  };
  // Pushed before the fixed words, because the tests expect dynamic words at the front of the
  // result.
  root.children.push_back(dynamic);
  for (const char* w : kWords) {
    CompletionNode node;
    node.word = std::string(w) + " ";
    root.children.push_back(node);
  }
  return root;
}

// For "me" the candidate "mean " has the insert "an ", the word without what is already typed.
std::vector<std::string> inserts(const std::vector<Candidate>& c) {
  std::vector<std::string> out;
  for (const Candidate& x : c) out.push_back(x.insert);
  return out;
}

std::vector<std::string> words(const std::vector<Candidate>& c) {
  std::vector<std::string> out;
  for (const Candidate& x : c) out.push_back(x.word);
  return out;
}

std::vector<Candidate> complete(const CompletionNode& root, std::string_view line) {
  return Complete(root, line, line.size());
}

TEST(Complete, OffersTheMissingPartOfEveryMatchingWord) {
  CompletionNode root = tree({});
  struct Case {
    std::string line;
    std::vector<std::string> inserts;
  } cases[] = {
      {"sq", {"rt "}},
      {"  sq", {"rt "}},  // blanks in front do not matter
      {"\tsq", {"rt "}},
      {"Sq", {"rt2 ", "rtE ", "rtPi ", "rtPhi "}},
      {"Sqrt", {"2 ", "E ", "Pi ", "Phi "}},
      {"me", {"an ", "dian "}},
      {"sqrt", {" "}},  // the word lacks only its blank
      {"%", {" ", "- ", "+ "}},
      // The word that ends at the cursor, wherever it is on the line.
      {"2 sq", {"rt "}},
      {"1 2\tme", {"an ", "dian "}},
      {"sqrt 2  Sqrt", {"2 ", "E ", "Pi ", "Phi "}},
      {"3 sqrt", {" "}},
      {"sqrt 2", {}},
      {"2 SQ", {}},
      {"SQ", {}},  // case counts
      {"x", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inserts(complete(root, c.line)), c.inserts) << '"' << c.line << '"';
  }
}

TEST(Complete, EmptyLineOffersEveryWordScriptFunctionsFirst) {
  CompletionNode root = tree({"add3", "zz"});
  std::vector<std::string> expected = {"add3 ", "zz "};
  for (const char* w : kWords) expected.push_back(std::string(w) + " ");
  std::vector<Candidate> found = complete(root, "");
  EXPECT_EQ(words(found), expected);
  // Nothing is typed yet, so the insert is the whole word.
  EXPECT_EQ(inserts(found), expected);
  EXPECT_EQ(CommonBeginning(found), "");
}

// After a blank the word at the cursor is empty, as on an empty line.
TEST(Complete, AfterABlankEveryWordIsOffered) {
  CompletionNode root = tree({"add3"});
  // "sqrt " is a complete word with nothing below it in the tree, so the next word is looked up
  // from the top again.
  for (const char* line : {"2 ", "sqrt ", "1 2 \t"}) {
    SCOPED_TRACE(line);
    std::vector<Candidate> found = complete(root, line);
    // Stops the test on a wrong size, since front() and back() must not be called on an empty
    // vector.
    ASSERT_EQ(found.size(), 1 + std::size(kWords));
    EXPECT_EQ(found.front().word, "add3 ");
    EXPECT_EQ(found.back().word, "median ");
  }
}

TEST(Complete, ScriptFunctionsComeFreshWithTheWholeLine) {
  std::string seen;
  CompletionNode root = tree({"add3"}, &seen);
  // The cursor at 2 makes "ad" the word to complete, yet the dynamic child is handed the text
  // behind the cursor too.
  EXPECT_EQ(inserts(Complete(root, "ad 99", 2)), std::vector<std::string>{"d3 "});
  EXPECT_EQ(seen, "ad 99");
  // A script function named like a word the tree holds is offered twice.
  root = tree({"sqrt"});
  EXPECT_EQ(inserts(complete(root, "sq")), (std::vector<std::string>{"rt ", "rt "}));
}

TEST(Complete, UsesTheTextBeforeTheCursorOnly) {
  CompletionNode root = tree({});
  EXPECT_EQ(inserts(Complete(root, "sq 3 4", 2)), std::vector<std::string>{"rt "});
  EXPECT_EQ(inserts(Complete(root, "3 sq 4", 4)), std::vector<std::string>{"rt "});
  // The word ends at the cursor, even inside a longer one.
  EXPECT_EQ(inserts(Complete(root, "3 sqxy", 4)), std::vector<std::string>{"rt "});
  // With the cursor at 3 the word is just "s", so "shift " matches as well.
  EXPECT_EQ(words(Complete(root, "3 sq", 3)), (std::vector<std::string>{"shift ", "sqrt "}));
}

TEST(Complete, ListsWholeWords) {
  CompletionNode root = tree({});
  EXPECT_EQ(words(complete(root, "Sqrt")),
            (std::vector<std::string>{"Sqrt2 ", "SqrtE ", "SqrtPi ", "SqrtPhi "}));
  EXPECT_EQ(words(complete(root, "me")), (std::vector<std::string>{"mean ", "median "}));
}

TEST(Complete, WordsBelowACompleteWordTakeTheRest) {
  CompletionNode root;
  CompletionNode set;
  set.word = "set ";
  CompletionNode mode;
  mode.word = "mode ";
  // push_back stores a copy, so mode has to be added to set before set is added to root; a child
  // added to set later would not reach the tree.
  set.children.push_back(mode);
  root.children.push_back(set);
  EXPECT_EQ(inserts(complete(root, "set mo")), std::vector<std::string>{"de "});
  EXPECT_EQ(inserts(complete(root, "set   mo")), std::vector<std::string>{"de "});
  // The empty word after "set " is looked up below set, so the top-level word "set " is not
  // offered.
  EXPECT_EQ(inserts(complete(root, "set ")), std::vector<std::string>{"mode "});
  // A later word starts again from the top of the tree.
  EXPECT_EQ(inserts(complete(root, "2 se")), std::vector<std::string>{"t "});
  // "2" is no word of the tree, so "mo" is sought at the top, where "mode " does not stand.
  EXPECT_TRUE(complete(root, "2 mo").empty());
}

TEST(CommonBeginning, StopsAtTheFirstDifferenceOnAWholeCharacter) {
  auto of = [](std::vector<std::string> ins) {
    std::vector<Candidate> c;
    // Both fields get the same text, so the order in which Candidate declares them does not matter
    // here.
    for (std::string& s : ins) c.push_back({s, s});
    return CommonBeginning(c);
  };
  EXPECT_EQ(of({"rt2 ", "rtE ", "rtPi ", "rtPhi "}), "rt");
  EXPECT_EQ(of({"2 ", "E "}), "");
  EXPECT_EQ(of({"an ", "dian "}), "");
  // Equal candidates share their full text, blank included, so a word offered twice can still be
  // completed to its end.
  EXPECT_EQ(of({"rt ", "rt "}), "rt ");
  // » and « share their first byte only.
  EXPECT_EQ(of({"a\xc2\xbb", "a\xc2\xab"}), "a");
  // With no candidates the result is an empty string.
  EXPECT_EQ(of({}), "");
}

}  // namespace
}  // namespace lineedit
