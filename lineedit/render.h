// Drawing the input line: the lines the program shows above the prompt,
// the prompt, the text with its cursor, and the lines shown below it (the
// completion list or the search status). Pure logic: it produces bytes for
// the terminal and keeps track of where it left the cursor. One thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lineedit/completion.h"

namespace lineedit {

/// A place on screen, relative to the row where the prompt starts.
struct ScreenPos {
  int row = 0;
  int col = 0;
  bool operator==(const ScreenPos&) const = default;
};

/// Where the character that follows `text` starts when `text` is drawn
/// from `start` on a terminal `cols` wide that wraps at the right margin: a
/// character that does not fit in what is left of a row (a wide one in the
/// last column, or any after a full row) starts the next row. Escape
/// sequences take no room.
ScreenPos PlaceText(std::string_view text, ScreenPos start, int cols);

/// `line` cut to at most `width` columns; escape sequences are kept, and
/// attributes are reset when the cut drops part of the line.
std::string FitToWidth(std::string_view line, int width);

/// `line`, plain text, as one row of at most `width` columns: its control
/// characters shown as AppendVisible draws them, and cut at a whole
/// character with `ellipsis` at the end when it is wider.
std::string CutToWidth(std::string_view line, int width, std::string_view ellipsis);

/// The words of a completion list laid out in columns, row by row in the
/// order given, each row narrower than `cols`. The word at `selected` (if
/// not -1) is shown in reverse video; control characters show as
/// AppendVisible draws them. When that takes more than `max_rows` rows (if
/// above 0), the rows are cut into pages of max_rows - 1: the one that
/// holds the selected word (else the first) is given, then a row that
/// counts the words not shown, "... and N more".
std::vector<std::string> FormatColumns(const std::vector<Candidate>& candidates, int selected,
                                       int cols, int max_rows = 0);

class Renderer {
 public:
  /// Appends to *out what turns the last drawing into this one: the rows
  /// above (SetAbove), the prompt, the text and the `below` lines, with the cursor put before byte
  /// `cursor` of `text`. The control characters of `text` are drawn as
  /// AppendVisible shows them. With the same prompt and width as the last
  /// drawing, only what follows the first changed character is drawn anew
  /// (the screen is cleared from there down); otherwise it goes back to the
  /// first row and draws everything.
  void Draw(std::string_view prompt, std::string_view text, std::size_t cursor,
            const std::vector<std::string>& below, int cols, std::string* out);
  /// The rows that the drawings from now on show above the prompt, one row
  /// each, so none may be wider than the terminal (CutToWidth makes them
  /// so). A change is drawn with the next drawing, which then draws all anew.
  void SetAbove(std::vector<std::string> rows) { above_ = std::move(rows); }
  /// The window's height in rows (0: unknown). A drawing taller than the
  /// window shows the rows of the line around the cursor, as many as fit
  /// with the lines below, and none of the rows above the prompt.
  void SetRows(int rows) { rows_ = rows; }
  /// Nothing is drawn: the cursor is at the start of a fresh row.
  void Reset() {
    drawn_ = false;
    tall_ = false;
    drawn_above_ = 0;
    cursor_ = {};
  }

 private:
  /// Moves the cursor from cursor_ to `to`, a place of the last drawing.
  void moveTo(ScreenPos to, std::string* out);
  /// Where the cursor goes: before the character at `shown_cursor`, on the
  /// next row when that one does not fit in what is left of its row.
  static ScreenPos cursorPlace(std::string_view shown, std::size_t shown_cursor,
                               ScreenPos after_prompt, int cols);
  /// Draw for a line taller than the window: rows top_ to top_ + the
  /// window's height, all anew.
  void drawTall(std::string_view prompt, const std::string& shown, ScreenPos want, int line_rows,
                const std::vector<std::string>& below, int cols, std::string* out);

  bool drawn_ = false;                    ///< the last drawing is on screen as described below
  std::vector<std::string> above_;        ///< the rows above the prompt, to draw
  std::vector<std::string> shown_above_;  ///< the rows above the prompt, as drawn
  int drawn_above_ = 0;                   ///< how many rows they take on screen
  int rows_ = 0;                          ///< the window's height; 0: unknown
  bool tall_ = false;  ///< the last drawing showed rows top_ on of a line taller than the window
  int top_ = 0;
  std::string prompt_;
  std::string shown_;   ///< its text, as drawn
  bool below_ = false;  ///< it had lines below the text
  int cols_ = 0;
  ScreenPos cursor_;  ///< where the cursor is; after a tall drawing, from its first row
};

}  // namespace lineedit
