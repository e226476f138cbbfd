// Escape sequences sent to the terminal (ECMA-48, as every terminal that
// sets TERM=xterm, vt100 or linux understands):
//   "\r"            CR    cursor to the first column
//   "\r\n"          CR LF next row; also sent after text that fills a row to
//                         its last column, so the cursor leaves the margin
//   ESC [ n A       CUU   cursor up n rows
//   ESC [ n C       CUF   cursor right n columns
//   ESC [ J         ED    erase from the cursor to the end of the screen
//   ESC [ H         CUP   cursor to the top left corner (Control-L)
//   ESC [ 2 J       ED    erase the whole screen (Control-L)
//   ESC [ 7 m       SGR   reverse video, for the chosen completion
//   ESC [ 0 m       SGR   attributes off
//   "\a"            BEL   (sent by the editor for a key with nothing to do)
#include "lineedit/render.h"

#include <algorithm>

#include "lineedit/text.h"

namespace lineedit {

namespace {

// Where a character of width `w` starts when the cursor is at `p`.
ScreenPos startOf(ScreenPos p, int w, int cols) {
  if (w > 0 && p.col + w > cols && p.col > 0) return {p.row + 1, 0};
  return p;
}

void appendNumber(std::string* out, const char* head, int n, char final) {
  out->append(head);
  out->append(std::to_string(n));
  out->push_back(final);
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

ScreenPos PlaceText(std::string_view text, ScreenPos p, int cols) {
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t esc = EscapeLength(text, i)) {
      i += esc;
      continue;
    }
    int w = CharWidth(text, i);
    p = startOf(p, w, cols);
    p.col += w;
    i += CharLength(text, i);
  }
  return p;
}

std::string FitToWidth(std::string_view line, int width) {
  std::string out;
  int used = 0;
  bool escapes = false;
  for (std::size_t i = 0; i < line.size();) {
    if (std::size_t esc = EscapeLength(line, i)) {
      out.append(line.substr(i, esc));
      escapes = true;
      i += esc;
      continue;
    }
    int w = CharWidth(line, i);
    std::size_t n = CharLength(line, i);
    if (used + w > width) {
      if (escapes) out.append("\x1b[0m");
      return out;
    }
    used += w;
    out.append(line.substr(i, n));
    i += n;
  }
  return out;
}

std::vector<std::string> FormatColumns(const std::vector<Candidate>& candidates, int selected,
                                       int cols, int max_rows) {
  int widest = 0;
  for (const Candidate& c : candidates) {
    widest = std::max(widest, DisplayWidth(Visible(trimBlanks(c.word))));
  }
  int column = widest + 2;
  // k columns take k * column - 2 cells, and the last cell of a row stays
  // free so the terminal never wraps on its own.
  int per_row = std::max(1, (cols + 1) / column);
  std::size_t first = 0, last = candidates.size();
  const std::size_t all_rows = (candidates.size() + per_row - 1) / per_row;
  if (max_rows > 0 && all_rows > static_cast<std::size_t>(max_rows)) {
    // A list taller than the room below the line would push the line off
    // the screen: show the page that holds the chosen word, and a count.
    std::size_t page = std::max(1, max_rows - 1) * static_cast<std::size_t>(per_row);
    first = selected > 0 ? static_cast<std::size_t>(selected) / page * page : 0;
    last = std::min(last, first + page);
  }
  std::vector<std::string> rows;
  for (std::size_t i = first; i < last; ++i) {
    if (i % per_row == 0) rows.emplace_back();
    std::string& row = rows.back();
    std::string shown = Visible(trimBlanks(candidates[i].word));
    std::string_view word = shown;
    if (static_cast<int>(i) == selected) {
      row += "\x1b[7m";
      row += word;
      row += "\x1b[0m";
    } else {
      row += word;
    }
    bool last_in_row = (i + 1) % per_row == 0 || i + 1 == last;
    if (!last_in_row) row.append(column - DisplayWidth(word), ' ');
  }
  if (last - first < candidates.size()) {
    rows.push_back("... and " + std::to_string(candidates.size() - (last - first)) + " more");
  }
  for (std::string& row : rows) {
    if (DisplayWidth(row) > cols - 1) row = FitToWidth(row, std::max(1, cols - 1));
  }
  return rows;
}

bool Renderer::drawAppended(std::string_view prompt, std::string_view text, std::size_t cursor,
                            const std::vector<std::string>& below, int cols, std::string* out) {
  if (!at_end_ || !below.empty() || cursor != text.size() || cols != cols_ || prompt != prompt_ ||
      !text.starts_with(text_)) {
    return false;
  }
  // What was drawn must stay as it was: lone bytes that the new bytes
  // complete into a character (of up to four bytes) are drawn anew.
  const std::size_t old = text_.size();
  for (std::size_t k = old > 3 ? old - 3 : 0; k < old; ++k) {
    if (CharLength(text, k) > old - k) return false;
  }
  std::string shown;
  AppendVisible(&shown, text.substr(old));
  // A combining mark belongs to the character before it, which the cursor
  // may have left behind on the row above.
  if (!shown.empty() && CharWidth(shown, 0) == 0) return false;
  out->append(shown);
  end_ = PlaceText(shown, end_, cols);
  if (end_.col >= cols) {
    out->append("\r\n");
    end_ = {end_.row + 1, 0};
  }
  text_.append(text.substr(old));
  cursor_row_ = end_.row;
  return true;
}

void Renderer::Draw(std::string_view prompt, std::string_view text, std::size_t cursor,
                    const std::vector<std::string>& below, int cols, std::string* out) {
  cols = std::max(cols, 1);
  // Typing or pasting at the end of the line only adds to what is drawn;
  // drawing the whole line each time would cost the square of a paste.
  if (drawAppended(prompt, text, cursor, below, cols, out)) return;
  at_end_ = below.empty() && cursor == text.size();
  if (at_end_) {
    text_.assign(text);
    prompt_.assign(prompt);
    cols_ = cols;
  }
  // The line's own control characters are shown, never obeyed; the prompt's
  // escape sequences are the program's.
  std::string shown;
  AppendVisible(&shown, text.substr(0, cursor));
  const std::size_t shown_cursor = shown.size();
  AppendVisible(&shown, text.substr(cursor));
  text = shown;
  cursor = shown_cursor;
  if (cursor_row_ > 0) appendNumber(out, "\x1b[", cursor_row_, 'A');
  out->append("\r\x1b[J");
  out->append(prompt);
  out->append(text);

  ScreenPos after_prompt = PlaceText(prompt, {}, cols);
  ScreenPos at = PlaceText(text.substr(0, cursor), after_prompt, cols);
  int next_width = cursor < text.size() ? CharWidth(text, cursor) : 1;
  ScreenPos want = startOf(at, std::max(next_width, 1), cols);

  ScreenPos end = cursor == text.size() ? at : PlaceText(text.substr(cursor), at, cols);
  if (end.col >= cols) {
    // Leave the right margin, or the cursor would sit there and the
    // terminal would wrap only with the next character. The row reached is
    // the cursor's, so lines below start on the one after it.
    out->append("\r\n");
    end = {end.row + 1, 0};
  }
  for (const std::string& below_line : below) {
    out->append("\r\n");
    ++end.row;
    std::string line = FitToWidth(below_line, cols - 1);
    out->append(line);
    end.col = DisplayWidth(line);
  }

  if (end.row > want.row) appendNumber(out, "\x1b[", end.row - want.row, 'A');
  out->append("\r");
  if (want.col > 0) appendNumber(out, "\x1b[", want.col, 'C');
  cursor_row_ = want.row;
  end_ = want;
}

}  // namespace lineedit
