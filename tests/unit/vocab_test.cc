#include "vocab.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc.h"
#include "calc_cases.h"
#include "memout.h"

namespace kalk {
namespace {

const Word* linearFind(std::string_view token) {
  for (const Word& w : Vocabulary()) {
    if (w.name == token) return &w;
  }
  return nullptr;
}

// The hashed lookup must find every word and nothing else: every name, and
// tokens that differ from a name by one character, a case or a length.
TEST(Vocabulary, LookupFindsExactlyTheWordsOfTheTable) {
  std::vector<std::string> tokens = {"",   "pI", "PI", "Help",  "QUIT", "??",
                                     "X",  "%%", "+-", "sqrtt", "sqr",  std::string(200, 'a'),
                                     "E ", " E"};
  for (const Word& w : Vocabulary()) {
    std::string name(w.name);
    tokens.push_back(name);
    tokens.push_back(name + name);
    tokens.push_back(name + " ");
    tokens.push_back(name.substr(1));
    tokens.push_back(name.substr(0, name.size() - 1));
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::string changed = name;
      changed[i] = static_cast<char>(std::isupper(static_cast<unsigned char>(name[i]))
                                         ? std::tolower(static_cast<unsigned char>(name[i]))
                                         : std::toupper(static_cast<unsigned char>(name[i])));
      tokens.push_back(changed);
      changed[i] = static_cast<char>(name[i] + 1);
      tokens.push_back(changed);
    }
  }
  for (const std::string& token : tokens) {
    EXPECT_EQ(FindWord(token), linearFind(token)) << '"' << token << '"';
  }
}

// The words Tab offered before this table existed, in the same order, come
// first (main.cc puts the names that change during the run before them all).
TEST(Vocabulary, CompletionWordsKeepTheirOrder) {
  const std::vector<std::string> before = {
      "dump",   "reverse", "debug", "undebug", "clear", "batch",  "shift", "undo",
      "help",   "history", "exit",  "quit",    "+",     "-",      "*",     "/",
      "^",      "%",       "%-",    "%+",      "Pi",    "Phi",    "Sqrt2", "SqrtE",
      "SqrtPi", "SqrtPhi", "Ln2",   "Log2E",   "Ln10",  "Log10E", "sqrt",  "remainder",
      "avg",    "mean",    "min",   "max",     "median"};
  const std::vector<std::string_view> words = CompletionWords();
  ASSERT_GE(words.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(words[i], before[i]);
  // Every further entry is a word of the table that Tab offers.
  std::set<std::string> seen(before.begin(), before.end());
  for (std::size_t i = before.size(); i < words.size(); ++i) {
    const std::string name(words[i]);
    ASSERT_FALSE(name.empty());
    const Word* w = FindWord(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_TRUE(w->offered) << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " offered twice";
  }
  // And every word the table marks as offered is in the tree.
  for (const Word& w : Vocabulary()) {
    EXPECT_EQ(seen.count(std::string(w.name)), w.offered ? 1u : 0u) << w.name;
  }
}

// The names that the manual page gives an entry of its own: the ".It Ic"
// lines, with roff's escapes undone ("\-" is "-", "\&" is nothing).
std::set<std::string> manualEntries() {
  std::ifstream in(KALK_MANPAGE);
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(".It Ic ", 0) != 0) continue;
    std::istringstream words(line.substr(4));
    std::string word;
    bool name_next = false;
    while (words >> word) {
      if (word == "Ic") {
        name_next = true;
        continue;
      }
      if (!name_next) continue;
      name_next = false;
      std::string plain;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 1 < word.size()) {
          if (word[i + 1] == '-') plain.push_back('-');
          ++i;
          continue;
        }
        plain.push_back(word[i]);
      }
      names.insert(plain);
    }
  }
  return names;
}

TEST(Vocabulary, EveryWordHasAnEntryInTheManualPage) {
  const std::set<std::string> entries = manualEntries();
  ASSERT_FALSE(entries.empty()) << "cannot read " << KALK_MANPAGE;
  for (const Word& w : Vocabulary()) {
    EXPECT_EQ(entries.count(std::string(w.name)), 1u) << w.name << " has no entry";
  }
}

std::string readSource(const std::string& path) {
  std::ifstream in(std::string(KALK_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words of `text` split at blanks, line ends and the characters of `cut`.
std::set<std::string> wordsOf(const std::string& text, std::string_view cut) {
  std::set<std::string> words;
  std::string word;
  for (char c : text + "\n") {
    if (c == ' ' || c == '\n' || cut.find(c) != std::string_view::npos) {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  return words;
}

// The README's tables, the bash word list and the zsh descriptions each name
// every word; the shells leave out "*" and "?", which they would expand.
TEST(Vocabulary, EveryWordIsInTheReadmeAndTheCompletions) {
  const std::string readme = readSource("README.md");
  const std::string bash = readSource("completions/kalk.bash");
  const std::string zsh = readSource("completions/_kalk");
  ASSERT_FALSE(readme.empty() || bash.empty() || zsh.empty()) << "cannot read " << KALK_SOURCE_DIR;

  // What stands between backquotes in the README, as words.
  std::string quoted;
  for (std::size_t open = readme.find('`'); open != std::string::npos;) {
    const std::size_t close = readme.find('`', open + 1);
    if (close == std::string::npos) break;
    quoted += readme.substr(open + 1, close - open - 1) + "\n";
    open = readme.find('`', close + 1);
  }
  const std::set<std::string> in_readme = wordsOf(quoted, ",");

  const std::size_t list = bash.find("_kalk_words=(");
  ASSERT_NE(list, std::string::npos);
  const std::size_t list_end = bash.find("\n)", list);
  const std::set<std::string> in_bash = wordsOf(bash.substr(list, list_end - list), "(");

  // zsh: 'word:what it does', and the constants' plain list.
  std::set<std::string> in_zsh;
  for (std::size_t at = zsh.find('\''); at != std::string::npos; at = zsh.find('\'', at + 1)) {
    const std::size_t colon = zsh.find_first_of(":'\n", at + 1);
    if (colon != std::string::npos && zsh[colon] == ':')
      in_zsh.insert(zsh.substr(at + 1, colon - at - 1));
  }
  const std::size_t constants = zsh.find("constants=(");
  ASSERT_NE(constants, std::string::npos);
  const std::set<std::string> constant_list =
      wordsOf(zsh.substr(constants, zsh.find(')', constants) - constants), "(");
  in_zsh.insert(constant_list.begin(), constant_list.end());

  for (const Word& w : Vocabulary()) {
    const std::string name(w.name);
    EXPECT_EQ(in_readme.count(name), 1u) << name << " is not in the README";
    if (name == "*" || name == "?") continue;
    EXPECT_EQ(in_bash.count(name), 1u) << name << " is not in the bash completion";
    EXPECT_EQ(in_zsh.count(name), 1u) << name << " is not in the zsh completion";
  }
}

TEST(Vocabulary, HelpColumnsFillByCharactersNotBytes) {
  struct Case {
    const char* label;
    const char* text;
    const char* want;
  } cases[] = {
      {"f", "adds one", "f                    adds one"},
      {"\xc3\xa4", "umlaut", "\xc3\xa4                    umlaut"},
      {"twentyfour_characters_xy", "long", "twentyfour_characters_xy long"},
      {"exactly_twenty_chars", "t", "exactly_twenty_chars t"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendHelpColumns(&out, c.label, c.text);
    EXPECT_EQ(out, c.want);
  }
}

// The stack words and the functions added with the table: the line, whether
// batch mode is on, and the stack, history and output that follow.
TEST(NewWords, StackHistoryAndOutput) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  const double pi = 3.141592653589793;
  const EvalCase cases[] = {
      {"1 2 swap", false, {2, 1}, {}, ""},
      {"1 2 3 swap", true, {1, 3, 2}, {}, ""},  // once, on the top, in batch mode too
      {"5 dup", false, {5, 5}, {}, ""},
      {"nan dup", false, {nan, nan}, {}, ""},
      {"1 2 drop", false, {1}, {}, ""},
      {"1 2 over", false, {1, 2, 1}, {}, ""},
      {"1 2 3 rot", false, {2, 3, 1}, {}, ""},
      {"4 1 2 3 rot", true, {4, 2, 3, 1}, {}, ""},
      {"1 swap", false, {1}, {}, "error: swap needs two values on the stack\n"},
      {"dup", false, {}, {}, "error: dup needs a value on the stack\n"},
      {"drop", false, {}, {}, "error: drop needs a value on the stack\n"},
      {"1 over", false, {1}, {}, "error: over needs two values on the stack\n"},
      {"1 2 rot", false, {1, 2}, {}, "error: rot needs three values on the stack\n"},
      {"2 ln", false, {0.6931471805599453}, {"ln(2.000000) = 0.693147"}, "= 0.6931471805599453\n"},
      {"3 4 hypot", false, {5}, {"hypot(3.000000, 4.000000) = 5.000000"}, "= 5\n"},
      {"1 0 atan2",
       false,
       {pi / 2},
       {"atan2(1.000000, 0.000000) = 1.570796"},
       "= 1.5707963267948966\n"},
      {"0 -1 atan2",
       false,
       {pi},
       {"atan2(0.000000, -1.000000) = 3.141593"},
       "= 3.141592653589793\n"},
      {"-2.5 round", false, {-3}, {"round(-2.500000) = -3.000000"}, "= -3\n"},
      {"2.5 round", false, {3}, {"round(2.500000) = 3.000000"}, "= 3\n"},
      {"-2.5 trunc", false, {-2}, {"trunc(-2.500000) = -2.000000"}, "= -2\n"},
      {"-2.5 floor", false, {-3}, {"floor(-2.500000) = -3.000000"}, "= -3\n"},
      {"-2.5 ceil", false, {-2}, {"ceil(-2.500000) = -2.000000"}, "= -2\n"},
      {"-0 abs", false, {0}, {"abs(-0.000000) = 0.000000"}, "= 0\n"},
      {"5 neg", false, {-5}, {"neg(5.000000) = -5.000000"}, "= -5\n"},
      {"0 neg", false, {-0.0}, {"neg(0.000000) = -0.000000"}, "= -0\n"},
      {"4 inv", false, {0.25}, {"inv(4.000000) = 0.250000"}, "= 0.25\n"},
      {"0 inv", false, {inf}, {"inv(0.000000) = +Inf"}, "= +Inf\n"},
      {"-1 ln", false, {nan}, {"ln(-1.000000) = NaN"}, "= NaN\n"},
      {"0 ln", false, {-inf}, {"ln(0.000000) = -Inf"}, "= -Inf\n"},
      {"1000 log", false, {3}, {"log(1000.000000) = 3.000000"}, "= 3\n"},
      {"1000 log10", false, {3}, {"log(1000.000000) = 3.000000"}, "= 3\n"},
      {"pi", true, {pi}, {}, ""},
      {"8 log2", false, {3}, {"log2(8.000000) = 3.000000"}, "= 3\n"},
      {"1 exp", false, {2.718281828459045}, {"exp(1.000000) = 2.718282"}, "= 2.718281828459045\n"},
      {"0 sin", false, {0}, {"sin(0.000000) = 0.000000"}, "= 0\n"},
      {"0 cos", false, {1}, {"cos(0.000000) = 1.000000"}, "= 1\n"},
      {"0 tan", false, {0}, {"tan(0.000000) = 0.000000"}, "= 0\n"},
      {"1 asin", false, {pi / 2}, {"asin(1.000000) = 1.570796"}, "= 1.5707963267948966\n"},
      {"2 asin", false, {nan}, {"asin(2.000000) = NaN"}, "= NaN\n"},
      {"-1 acos", false, {pi}, {"acos(-1.000000) = 3.141593"}, "= 3.141592653589793\n"},
      {"1 atan", false, {pi / 4}, {"atan(1.000000) = 0.785398"}, "= 0.7853981633974483\n"},
      // Short stacks work as for sqrt and the two-value math functions.
      {"ln", false, {}, {}, "= 0\n"},
      {"hypot", true, {}, {}, "= 0\n"},
      {"3 hypot", false, {3}, {"hypot(0.000000, 3.000000) = 3.000000"}, "= 3\n"},
      // In batch mode a function acts once, on the top, as sqrt does.
      {"1 2 3 4 hypot", true, {1, 2, 5}, {"hypot(3.000000, 4.000000) = 5.000000"}, "= 5\n"},
      {"1 1 exp",
       true,
       {1, 2.718281828459045},
       {"exp(1.000000) = 2.718282"},
       "= 2.718281828459045\n"},
  };
  ExpectEvalCases(cases);
}

// Each new word takes one backup, so undo returns to the stack before it; a
// stack word refused for too few values, and the words that only print
// (summary, hist), leave the stack and its backup alone.
TEST(NewWords, UndoReturnsToBeforeTheWord) {
  for (const Word& w : Vocabulary()) {
    // The later words; of the commands those that change the stack.
    const bool looks = w.command == Command::kSummary || w.command == Command::kHist;
    if (w.tried != Tried::kAfterScripts || !(w.changes || looks)) continue;
    for (const char* operands : {"1 2 3", "7", ""}) {
      SCOPED_TRACE(std::string(operands) + " " + std::string(w.name));
      MemOut out;
      auto calc = NewCalc(out.file());
      calc->Eval(std::string(operands) + " 5 drop");  // a backup to tell from a new one
      const Values before = calc->stack.values();
      const Values backup = calc->stack.BackupValues();
      const std::int64_t rev = calc->stack.rev, backuprev = calc->stack.backuprev;
      calc->Eval(w.name);
      if (out.Take().rfind("error: ", 0) == 0 || looks) {
        EXPECT_TRUE(SameValues(calc->stack.values(), before));
        EXPECT_TRUE(SameValues(calc->stack.BackupValues(), backup));
        EXPECT_EQ(calc->stack.rev, rev);
        EXPECT_EQ(calc->stack.backuprev, backuprev);
        continue;
      }
      calc->Eval("undo");
      EXPECT_TRUE(SameValues(calc->stack.values(), before));
      EXPECT_EQ(calc->stack.rev, rev);
    }
  }
}

// The stack words change the stack by Pop and Push, so the trace shows each step.
TEST(NewWords, StackWordsTraceEveryStep) {
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("1 2 3");
  calc->stack.debug = true;
  calc->Eval("rot");
  EXPECT_EQ(out.Take(),
            "DEBUG(003):  remove from stack: 3.00\n"
            "DEBUG(004):  remove from stack: 2.00\n"
            "DEBUG(005):  remove from stack: 1.00\n"
            "DEBUG(006):      push to stack: 2.00\n"
            "DEBUG(007):      push to stack: 3.00\n"
            "DEBUG(008):      push to stack: 1.00\n");
  calc->Eval("over drop");
  EXPECT_EQ(out.Take(),
            "DEBUG(009):      push to stack: 3.00\n"
            "DEBUG(010): remove from stack: 3.00\n");
  EXPECT_EQ(calc->Prompt().substr(0, 9), "kalk [3]\x1b");
}

TEST(DisplayModes, PromptShowsTheModeAfterTheOtherMarks) {
  const std::string marker = "\x1b[31m\xc2\xbb\x1b[0m ";
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("1 2 3 2 fix");
  EXPECT_EQ(calc->Prompt(), "kalk->fix2 [3]" + marker);
  calc->Eval("batch debug 17 sci");
  EXPECT_EQ(calc->Prompt(), "kalk->batch->debug->sci17 [3/rev7]" + marker);
  calc->Eval("0 fix");
  EXPECT_EQ(calc->Prompt(), "kalk->batch->debug->fix0 [3/rev9]" + marker);
  calc->Eval("std undebug batch");
  EXPECT_EQ(calc->Prompt(), "kalk [3]" + marker);
}

// undo returns to the mode before a display word only when the backup it
// restores is the one that word took.
TEST(DisplayModes, UndoRestoresTheModeOfTheWordItUndoes) {
  struct Case {
    const char* line;
    const char* printed;  // what "1 3 /" prints afterwards
  } cases[] = {
      {"2 fix", "= 0.33\n"},
      {"2 fix undo", "= 0.3333333333333333\n"},
      {"2 fix undo undo", "= 0.3333333333333333\n"},
      {"2 fix 5 undo", "= 0.33\n"},
      {"2 fix dump undo", "= 0.3333333333333333\n"},
      {"2 fix 7 shift undo", "= 0.33\n"},
      {"2 fix 3 sci undo", "= 0.33\n"},
      {"2 fix std", "= 0.3333333333333333\n"},
      {"2 fix std undo", "= 0.33\n"},
      {"2 fix 20 fix undo", "= 0.33\n"},  // refused: nothing to give back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->Eval(c.line);
    out.Take();
    calc->Eval("1 3 /");
    EXPECT_EQ(out.Take(), c.printed);
  }
}

TEST(DisplayModes, ResultsAndListingFollowTheModeValuesDoNot) {
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("3 sci 2 3 / 1 3 /");
  EXPECT_EQ(out.Take(), "= 6.667e-01\n= 3.333e-01\n");
  EXPECT_TRUE(SameValues(calc->stack.values(), {2.0 / 3, 1.0 / 3}));
  calc->Eval("dump");
  std::string listing = out.Take();
  EXPECT_NE(listing.find("):\n6.667e-01\n3.333e-01\n"), std::string::npos) << listing;
  calc->Eval("history");
  EXPECT_EQ(out.Take(), "2.000000 / 3.000000 = 0.666667\n1.000000 / 3.000000 = 0.333333\n");
}

}  // namespace
}  // namespace kalk
