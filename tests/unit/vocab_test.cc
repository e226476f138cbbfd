#include "vocab.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc.h"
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
  std::vector<std::string> tokens = {"", "pi", "PI", "Help", "QUIT", "??", "X", "%%", "+-",
                                     "sqrtt", "sqr", std::string(200, 'a'), "E ", " E"};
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
// first; the dynamic entry of script functions comes before them all.
TEST(Vocabulary, CompletionTreeKeepsItsWordsAndOrder) {
  const std::vector<std::string> before = {
      "dump", "reverse", "debug", "undebug", "clear", "batch", "shift", "undo", "help", "history",
      "exit", "quit", "+", "-", "*", "/", "^", "%", "%-", "%+", "Pi", "Phi", "Sqrt2", "SqrtE",
      "SqrtPi", "SqrtPhi", "Ln2", "Log2E", "Ln10", "Log10E", "sqrt", "remainder", "avg", "mean",
      "min", "max", "median"};
  MemOut out;
  auto calc = NewCalc(out.file());
  const auto& children = calc->completer.children;
  ASSERT_GE(children.size(), before.size() + 1);
  EXPECT_TRUE(children[0].dynamic);
  EXPECT_TRUE(children[0].word.empty());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(children[i + 1].word, before[i] + " ");
    EXPECT_TRUE(children[i + 1].children.empty());
  }
  // Every further entry is a word of the table that Tab offers, ending in a blank.
  std::set<std::string> seen(before.begin(), before.end());
  for (std::size_t i = before.size() + 1; i < children.size(); ++i) {
    const std::string& entry = children[i].word;
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry.back(), ' ');
    std::string name = entry.substr(0, entry.size() - 1);
    const Word* w = FindWord(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_NE(w->complete, 0) << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " offered twice";
  }
  // And every word the table marks as offered is in the tree.
  for (const Word& w : Vocabulary()) {
    EXPECT_EQ(seen.count(std::string(w.name)), w.complete != 0 ? 1u : 0u) << w.name;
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

// Derived text must keep the layout of the old hand-written help text: a
// title, then one line per word with help, sections apart by one empty line.
TEST(Vocabulary, HelpLinesHaveTheirDescriptionInColumn22) {
  const std::string text = HelpText();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.back() == ':' || line.find(": ") != std::string::npos) continue;
    ASSERT_GT(line.size(), 21u) << line;
    EXPECT_EQ(line[20], ' ') << line;
    EXPECT_NE(line[21], ' ') << line;
  }
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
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

}  // namespace
}  // namespace kalk
