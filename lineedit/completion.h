// Prefix completion from a tree of words. Pure logic; no terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lineedit {

/// One entry of the completion tree. A fixed entry has a `word` (which ends
/// with the blank that completing it inserts); a dynamic entry has `dynamic`
/// instead, which is asked for its words (each ending with a blank) at every
/// request and is given the whole input line. The root has neither.
struct CompletionNode {
  std::string word;
  std::function<std::vector<std::string>(const std::string& line)> dynamic;
  std::vector<CompletionNode> children;
};

/// What one Tab could insert at the cursor.
struct Candidate {
  std::string insert;  ///< the missing part, inserted at the cursor
  std::string word;    ///< the whole word, as the list shows it
};

/// The candidates for a Tab with the cursor at byte `cursor` of `line`: the
/// text before the cursor, less its leading blanks, against every word of
/// the tree (dynamic words first, then the fixed words, in order). A word the
/// text is the beginning of offers its missing part; a word the text begins
/// with offers a blank (text equal to the word) or the whole word; a single
/// such complete word passes the rest of the text on to the words below it.
/// When that offers nothing, the word that ends at the cursor (the text
/// after the last white space before it, maybe empty) is matched the same
/// way from the root.
std::vector<Candidate> Complete(const CompletionNode& root, std::string_view line,
                                std::size_t cursor);

/// The longest beginning all inserts share, cut to whole UTF-8 characters.
std::string CommonBeginning(const std::vector<Candidate>& candidates);

}  // namespace lineedit
