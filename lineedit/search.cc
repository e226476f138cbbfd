/*
 * Walks the history for the typed text and keeps the match between keystrokes. Adding text,
 * removing a character and repeating each choose a starting entry for find, which goes on from
 * there in the current direction. A hit replaces entry_ and pos_; a miss only sets failing_.
 */
#include "lineedit/search.h"

#include "text.h"

namespace lineedit {

using text::AppendVisible;
using text::PrevCharStart;

namespace {

char foldAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t FindIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && foldAZ(haystack[i + k]) == foldAZ(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

Search::Search(const History& history, std::size_t start, bool backward)
    : history_(history), start_(start), backward_(backward) {}

void Search::find(std::size_t from) {
  const std::size_t n = history_.size();
  auto matches = [this](std::size_t i) {
    std::size_t pos = FindIgnoringCase(history_[i], text_);
    if (pos == std::string_view::npos) return false;
    entry_ = i;
    pos_ = pos;
    failing_ = false;
    return true;
  };
  if (backward_) {
    // Start at n, the line being typed, is clamped: with n = 5, from = 5 first tests entry 4,
    // while from = 2 tests entry 2.
    for (std::size_t i = from < n ? from + 1 : n; i-- > 0;) {
      if (matches(i)) return;
    }
  } else {
    for (std::size_t i = from; i < n; ++i) {
      if (matches(i)) return;
    }
  }
  failing_ = true;  // the last match, if any, stays shown
}

void Search::AddText(std::string_view text) {
  text_ += text;
  find(entry_ != npos ? entry_ : start_);
}

void Search::RemoveChar() {
  if (text_.empty()) return;
  text_.erase(PrevCharStart(text_, text_.size()));
  // Shorter text may match nearer to start_, so the old match is forgotten.
  entry_ = npos;
  pos_ = 0;
  failing_ = false;
  if (!text_.empty()) find(start_);
}

void Search::Again(bool backward) {
  backward_ = backward;
  if (text_.empty()) return;
  std::size_t from = entry_ != npos ? entry_ : start_;
  if (backward) {
    // Below 0 the index would wrap, and find would clamp it and begin again at the newest entry.
    if (from == 0) {
      failing_ = true;
      return;
    }
    find(from - 1);
  } else {
    find(from + 1);
  }
}

std::string Search::Status() const {
  std::string s = failing_ ? "failing " : "";
  s += backward_ ? "bck" : "fwd";
  s += "-i-search: ";
  AppendVisible(&s, text_);
  return s;
}

}  // namespace lineedit
