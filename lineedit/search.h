// Incremental history search (Control-R, Control-S). Pure logic over a
// History; the editor shows its status line and the matched entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "lineedit/history.h"

namespace lineedit {

/// Byte offset of the first place where `haystack` contains `needle`, with
/// the letters A to Z matching their lower case; npos when there is none.
std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle);

class Search {
 public:
  static constexpr std::size_t npos = std::string::npos;

  /// Starts a search from entry `start` (history.size() standing for the
  /// line being typed). REQUIRES: history outlives the search, unchanged.
  Search(const History& history, std::size_t start, bool backward);

  /// Extends the search text; the current match stays if it still matches,
  /// else the search goes on in its direction.
  void AddText(std::string_view text);
  /// Drops the last character of the search text and searches again from
  /// the start.
  void RemoveChar();
  /// Looks for the next match beyond the current one (Control-R again, or
  /// Control-S), and turns the search that way.
  void Again(bool backward);

  const std::string& text() const { return text_; }
  bool failing() const { return failing_; }
  /// The matched entry, or npos while nothing matched yet.
  std::size_t entry() const { return entry_; }
  /// Where the search text begins in the matched entry.
  std::size_t match_pos() const { return pos_; }
  /// The status line: "bck-i-search: " or "fwd-i-search: " and the text,
  /// with "failing " in front while nothing matches.
  std::string Status() const;

 private:
  /// Finds the nearest matching entry from `from` on (that one included),
  /// in the search's direction.
  void find(std::size_t from);

  const History& history_;
  std::size_t start_;
  bool backward_;
  std::string text_;
  bool failing_ = false;
  std::size_t entry_ = npos;
  std::size_t pos_ = 0;
};

}  // namespace lineedit
