// The text being edited, its cursor and the kill buffer. Pure logic: no
// terminal. The cursor is a byte offset that always sits on a UTF-8
// character boundary; every operation moves or deletes whole characters.
// A word is a run of characters other than blanks and tabs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lineedit {

/// The text deleted last, for Control-Y. Kills that follow each other
/// without another action in between join up, as in Emacs, so that deleting
/// two words with two Control-W brings both back with one Control-Y.
class KillBuffer {
 public:
  /// Records deleted text. `before` says it lay before the cursor
  /// (Control-W, Control-U), so that a joined kill keeps the text's order.
  void Kill(std::string_view text, bool before);
  /// Ends the run of kills: the next Kill starts afresh.
  void Break() { joining_ = false; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool joining_ = false;
};

/// The edited line. Each operation returns false, changing nothing, when it
/// has nothing to do (the editor rings the bell then).
class LineBuffer {
 public:
  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool empty() const { return text_.empty(); }

  /// Replaces the text; the cursor goes to `cursor`, or the end when npos.
  void Set(std::string_view text, std::size_t cursor = std::string::npos);
  void Clear() { Set({}); }
  void Insert(std::string_view text);

  bool Home();
  bool End();
  bool Left();
  bool Right();
  bool WordLeft();
  bool WordRight();

  bool Backspace();
  bool DeleteForward();
  bool Transpose();
  /// The deleting moves that feed the kill buffer.
  bool KillWordBefore(KillBuffer* kill);
  bool KillWordAfter(KillBuffer* kill);
  bool KillToEnd(KillBuffer* kill);
  bool KillToStart(KillBuffer* kill);
  bool Yank(const KillBuffer& kill);

 private:
  std::size_t wordStartBefore(std::size_t pos) const;
  std::size_t wordEndAfter(std::size_t pos) const;
  bool kill(std::size_t from, std::size_t to, KillBuffer* kill);

  std::string text_;
  std::size_t cursor_ = 0;
};

}  // namespace lineedit
