#include "lineedit/buffer.h"

#include <algorithm>

#include "text.h"

namespace lineedit {

using text::CharLength;
using text::IsSpace;
using text::PrevCharStart;

namespace {

// The first character boundary at or after `i`. An edit can join lone bytes
// on either side of it into one valid sequence (a lead byte meeting the
// continuation bytes it lacked); the cursor then goes past the joined
// character instead of staying inside it. Only a continuation byte covered
// by a valid sequence that starts at most three bytes earlier is inside one.
std::size_t settle(std::string_view s, std::size_t i) {
  for (;;) {
    bool inside = false;
    for (std::size_t k = 1; k <= 3 && k <= i && i < s.size(); ++k) {
      if (CharLength(s, i - k) > k) inside = true;
    }
    if (!inside) return i;
    ++i;
  }
}

}  // namespace

void KillBuffer::Kill(std::string_view text, bool before) {
  if (!joining_) {
    text_.assign(text);
  } else if (before) {
    text_.insert(0, text);
  } else {
    text_.append(text);
  }
  joining_ = true;
}

void LineBuffer::Set(std::string_view text, std::size_t cursor) {
  text_.assign(text);
  // A cursor inside a character goes to that character's end.
  std::size_t want = std::min(cursor, text_.size());
  cursor_ = 0;
  while (cursor_ < want) cursor_ += CharLength(text_, cursor_);
}

void LineBuffer::Insert(std::string_view text) {
  text_.insert(cursor_, text);
  cursor_ = settle(text_, cursor_ + text.size());
}

bool LineBuffer::Home() {
  if (cursor_ == 0) return false;
  cursor_ = 0;
  return true;
}

bool LineBuffer::End() {
  if (cursor_ == text_.size()) return false;
  cursor_ = text_.size();
  return true;
}

bool LineBuffer::Left() {
  if (cursor_ == 0) return false;
  cursor_ = PrevCharStart(text_, cursor_);
  return true;
}

bool LineBuffer::Right() {
  if (cursor_ == text_.size()) return false;
  cursor_ += CharLength(text_, cursor_);
  return true;
}

std::size_t LineBuffer::wordStartBefore(std::size_t pos) const {
  // Blanks are single bytes, so stepping over them bytewise is safe, and a
  // word starts right after a blank.
  while (pos > 0 && IsSpace(text_[pos - 1])) --pos;
  while (pos > 0 && !IsSpace(text_[pos - 1])) --pos;
  return pos;
}

std::size_t LineBuffer::wordEndAfter(std::size_t pos) const {
  while (pos < text_.size() && IsSpace(text_[pos])) ++pos;
  while (pos < text_.size() && !IsSpace(text_[pos])) ++pos;
  return pos;
}

bool LineBuffer::WordLeft() {
  std::size_t to = wordStartBefore(cursor_);
  if (to == cursor_) return false;
  cursor_ = to;
  return true;
}

bool LineBuffer::WordRight() {
  std::size_t to = wordEndAfter(cursor_);
  if (to == cursor_) return false;
  cursor_ = to;
  return true;
}

bool LineBuffer::Backspace() {
  if (cursor_ == 0) return false;
  std::size_t from = PrevCharStart(text_, cursor_);
  text_.erase(from, cursor_ - from);
  cursor_ = settle(text_, from);
  return true;
}

bool LineBuffer::DeleteForward() {
  if (cursor_ == text_.size()) return false;
  text_.erase(cursor_, CharLength(text_, cursor_));
  cursor_ = settle(text_, cursor_);
  return true;
}

bool LineBuffer::Transpose() {
  // At the end of the line the two characters before the cursor swap, else
  // the ones on either side of it, and the cursor moves past both.
  if (cursor_ == 0 || text_.size() < 2) return false;
  std::size_t mid = cursor_ == text_.size() ? PrevCharStart(text_, cursor_) : cursor_;
  if (mid == 0) return false;
  std::size_t start = PrevCharStart(text_, mid);
  std::size_t end = mid + CharLength(text_, mid);
  std::string swapped = text_.substr(mid, end - mid) + text_.substr(start, mid - start);
  text_.replace(start, end - start, swapped);
  cursor_ = settle(text_, end);
  return true;
}

bool LineBuffer::kill(std::size_t from, std::size_t to, KillBuffer* kill) {
  if (from == to) return false;
  kill->Kill(std::string_view(text_).substr(from, to - from), to == cursor_);
  text_.erase(from, to - from);
  cursor_ = settle(text_, from);
  return true;
}

bool LineBuffer::KillWordBefore(KillBuffer* k) {
  return kill(wordStartBefore(cursor_), cursor_, k);
}
bool LineBuffer::KillWordAfter(KillBuffer* k) { return kill(cursor_, wordEndAfter(cursor_), k); }
bool LineBuffer::KillToEnd(KillBuffer* k) { return kill(cursor_, text_.size(), k); }
bool LineBuffer::KillToStart(KillBuffer* k) { return kill(0, cursor_, k); }

bool LineBuffer::Yank(const KillBuffer& k) {
  if (k.text().empty()) return false;
  Insert(k.text());
  return true;
}

}  // namespace lineedit
