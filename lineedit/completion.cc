/*
 * Completes the text before the cursor by walking down a tree of words. Each level collects the
 * entries that match; a single fully typed word hands the rest of the text to its children,
 * otherwise the matches become the candidates. If that walk yields nothing, the last word before
 * the cursor is tried from the root. The shared beginning of several candidates is worked out
 * separately, on their inserts.
 */
#include "lineedit/completion.h"

#include <algorithm>

#include "text.h"

namespace lineedit {

using text::CharLength;
using text::IsSpace;
using text::TrimFront;

namespace {

struct Match {
  Candidate candidate;
  const CompletionNode* below;  ///< the entry whose children come next
  bool complete;                ///< the text holds the whole word
};

std::vector<Candidate> completeIn(const CompletionNode& node, std::string_view text,
                                  const std::string& line) {
  std::vector<Match> found;
  auto consider = [&](const std::string& word, const CompletionNode& entry) {
    if (text.size() >= word.size()) {
      if (text.starts_with(word)) {
        found.push_back({{text.size() == word.size() ? " " : word, word}, &entry, true});
      }
    } else if (std::string_view(word).starts_with(text)) {
      found.push_back({{word.substr(text.size()), word}, &entry, false});
    }
  };
  for (const CompletionNode& entry : node.children) {
    if (entry.dynamic) {
      for (const std::string& word : entry.dynamic(line)) consider(word, entry);
    } else {
      consider(entry.word, entry);
    }
  }
  // Descends only when the match is unique: with "set " as the one match, "set pre" drops four
  // bytes and looks up "pre" among its children. An entry without children yields an empty result,
  // which triggers the fallback in Complete.
  if (found.size() == 1 && found[0].complete) {
    std::size_t used = found[0].candidate.word.size();
    return completeIn(*found[0].below, TrimFront(text.substr(used)), line);
  }
  std::vector<Candidate> out;
  out.reserve(found.size());
  for (Match& m : found) out.push_back(std::move(m.candidate));
  return out;
}

}  // namespace

std::vector<Candidate> Complete(const CompletionNode& root, std::string_view line,
                                std::size_t cursor) {
  std::string whole(line);
  std::string_view before = line.substr(0, cursor);
  std::vector<Candidate> found = completeIn(root, TrimFront(before), whole);
  if (!found.empty()) return found;
  // In reverse Polish the word being typed is mostly not the first one: the
  // word that ends at the cursor completes from the top of the tree.
  std::size_t start = before.size();
  while (start > 0 && !IsSpace(before[start - 1])) --start;
  if (start == 0) return found;  // the first word, tried above
  // For "2 3 si" this looks up "si"; after a trailing blank the text is empty, so every non-empty
  // root word is offered.
  return completeIn(root, before.substr(start), whole);
}

std::string CommonBeginning(const std::vector<Candidate>& candidates) {
  if (candidates.empty()) return {};
  std::string_view first = candidates[0].insert;
  std::size_t n = first.size();
  for (const Candidate& c : candidates) {
    std::size_t k = 0;
    std::size_t limit = std::min(n, c.insert.size());
    while (k < limit && first[k] == c.insert[k]) ++k;
    n = k;
  }
  // Bytes can agree partway into a character: "é" and "è" share their first byte, so n is 1 but
  // whole stays 0.
  std::size_t whole = 0;
  while (whole < n && whole + CharLength(first, whole) <= n) whole += CharLength(first, whole);
  return std::string(first.substr(0, whole));
}

}  // namespace lineedit
