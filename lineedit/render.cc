// Escape sequences sent to the terminal (ECMA-48, as every terminal that
// sets TERM=xterm, vt100 or linux understands):
//   "\r"            CR    cursor to the first column
//   "\r\n"          CR LF next row; also sent after text that fills a row to
//                         its last column, so the cursor leaves the margin
//   ESC [ n A       CUU   cursor up n rows
//   ESC [ n B       CUD   cursor down n rows (to a row drawn before)
//   ESC [ n C       CUF   cursor right n columns
//   ESC [ J         ED    erase from the cursor to the end of the screen
//   ESC [ H         CUP   cursor to the top left corner (Control-L)
//   ESC [ 2 J       ED    erase the whole screen (Control-L)
//   ESC [ 7 m       SGR   reverse video, for the chosen completion
//   ESC [ 0 m       SGR   attributes off
//   "\a"            BEL   (sent by the editor for a key with nothing to do)
#include "lineedit/render.h"

#include <algorithm>

#include "text.h"

namespace lineedit {

using text::AppendVisible;
using text::CharLength;
using text::CharWidth;
using text::DisplayWidth;
using text::EscapeLength;
using text::IsContinuation;
using text::PrevCharStart;
using text::TrimBack;
using text::Visible;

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

std::string CutToWidth(std::string_view line, int width, std::string_view ellipsis) {
  std::string shown = Visible(line);
  if (DisplayWidth(shown) <= width) return shown;
  const int room = width - DisplayWidth(ellipsis);
  if (room < 0) return FitToWidth(shown, std::max(width, 0));
  return FitToWidth(shown, room) + std::string(ellipsis);
}

std::vector<std::string> FormatColumns(const std::vector<Candidate>& candidates, int selected,
                                       int cols, int max_rows) {
  int widest = 0;
  for (const Candidate& c : candidates) {
    widest = std::max(widest, DisplayWidth(Visible(TrimBack(c.word))));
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
    std::string shown = Visible(TrimBack(candidates[i].word));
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

namespace {

// Where drawing `now` anew can start when `before` is on screen: the first
// byte that differs, moved back to the start of its character, and further
// back past marks of no width, which the terminal joins to the character
// before them. npos when such a mark would join the prompt.
std::size_t firstChange(std::string_view before, std::string_view now) {
  std::size_t k = 0;
  const std::size_t common = std::min(before.size(), now.size());
  while (k < common && before[k] == now[k]) ++k;
  auto inside = [](std::string_view s, std::size_t i) {
    return i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]));
  };
  while (k > 0 && (inside(before, k) || inside(now, k))) --k;
  auto joins = [](std::string_view s, std::size_t i) {
    return i < s.size() && CharWidth(s, i) == 0;
  };
  while (k > 0 && (joins(before, k) || joins(now, k))) k = PrevCharStart(now, k);
  return k == 0 && (joins(before, 0) || joins(now, 0)) ? std::string_view::npos : k;
}

}  // namespace

ScreenPos Renderer::cursorPlace(std::string_view shown, std::size_t shown_cursor,
                                ScreenPos after_prompt, int cols) {
  const ScreenPos at = PlaceText(shown.substr(0, shown_cursor), after_prompt, cols);
  const int next_width = shown_cursor < shown.size() ? CharWidth(shown, shown_cursor) : 1;
  return startOf(at, std::max(next_width, 1), cols);
}

void Renderer::moveTo(ScreenPos to, std::string* out) {
  if (to.row < cursor_.row) appendNumber(out, "\x1b[", cursor_.row - to.row, 'A');
  if (to.row > cursor_.row) appendNumber(out, "\x1b[", to.row - cursor_.row, 'B');
  if (to.col != cursor_.col) {
    out->append("\r");
    if (to.col > 0) appendNumber(out, "\x1b[", to.col, 'C');
  }
  cursor_ = to;
}

// Where each row of `text`, drawn from the first column of a terminal
// `cols` wide that wraps at the right margin, starts: offsets into `text`,
// the first one 0.
std::vector<std::size_t> rowStarts(std::string_view text, int cols) {
  std::vector<std::size_t> starts{0};
  ScreenPos p;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t esc = EscapeLength(text, i)) {
      i += esc;
      continue;
    }
    const int w = CharWidth(text, i);
    const ScreenPos q = startOf(p, w, cols);
    if (q.row != p.row) starts.push_back(i);
    p = q;
    p.col += w;
    i += CharLength(text, i);
  }
  return starts;
}

void Renderer::drawTall(std::string_view prompt, const std::string& shown, ScreenPos want,
                        int line_rows, const std::vector<std::string>& below, int cols,
                        std::string* out) {
  const int height = std::max(1, rows_ - static_cast<int>(below.size()));
  // The rows shown stay where they were while the cursor is among them, as
  // a terminal scrolls.
  int top = tall_ ? top_ : 0;
  if (want.row < top) top = want.row;
  if (want.row >= top + height) top = want.row - height + 1;
  top = std::clamp(top, 0, std::max(0, line_rows - height));

  const int up = cursor_.row + drawn_above_;
  if (up > 0) appendNumber(out, "\x1b[", up, 'A');
  out->append("\r\x1b[J");
  // Each row ends with CR LF of our own: no row relies on the terminal's
  // wrap, so none is drawn twice or scrolls the screen.
  std::string all(prompt);
  all += shown;
  const std::vector<std::size_t> starts = rowStarts(all, cols);
  const int last = std::min(top + height, line_rows) - 1;
  for (int r = top; r <= last; ++r) {
    if (r > top) out->append("\r\n");
    if (r >= static_cast<int>(starts.size())) continue;
    const std::size_t end = r + 1 < static_cast<int>(starts.size()) ? starts[r + 1] : all.size();
    out->append(all, starts[r], end - starts[r]);
  }
  for (const std::string& below_line : below) {
    out->append("\r\n");
    out->append(FitToWidth(below_line, cols - 1));
  }
  const int bottom = last - top + static_cast<int>(below.size());
  const ScreenPos at{want.row - top, want.col};
  if (bottom > at.row) appendNumber(out, "\x1b[", bottom - at.row, 'A');
  out->append("\r");
  if (at.col > 0) appendNumber(out, "\x1b[", at.col, 'C');

  drawn_ = true;
  tall_ = true;
  top_ = top;
  shown_above_.clear();
  drawn_above_ = 0;
  prompt_.assign(prompt);
  shown_ = shown;
  below_ = !below.empty();
  cols_ = cols;
  cursor_ = at;  // counted from the first row drawn, which is the screen's
}

void Renderer::Draw(std::string_view prompt, std::string_view text, std::size_t cursor,
                    const std::vector<std::string>& below, int cols, std::string* out) {
  cols = std::max(cols, 1);
  // The line's own control characters are shown, never obeyed; the prompt's
  // escape sequences are the program's.
  std::string shown;
  AppendVisible(&shown, text.substr(0, cursor));
  const std::size_t shown_cursor = shown.size();
  AppendVisible(&shown, text.substr(cursor));
  const ScreenPos after_prompt = PlaceText(prompt, {}, cols);
  const ScreenPos want = cursorPlace(shown, shown_cursor, after_prompt, cols);

  if (rows_ > 0) {
    // A line taller than the window: only the rows that the window holds
    // are drawn, those around the cursor, since rows above the screen's top
    // can be neither reached nor cleared.
    const ScreenPos text_end = PlaceText(shown, after_prompt, cols);
    const int line_rows = std::max(text_end.row + (text_end.col >= cols ? 2 : 1), want.row + 1);
    if (line_rows + static_cast<int>(below.size()) > rows_) {
      drawTall(prompt, shown, want, line_rows, below, cols, out);
      return;
    }
  }

  // An edit in a long line (a paste, most of all) changes it from the
  // cursor on: drawing only from there keeps the output in proportion to
  // the change rather than to the line, whose square a paste in pieces
  // would cost.
  const bool same =
      drawn_ && !tall_ && cols == cols_ && prompt == prompt_ && above_ == shown_above_;
  const std::size_t from = same ? firstChange(shown_, shown) : std::string_view::npos;
  const bool partial = from != std::string_view::npos;
  ScreenPos end;
  if (partial) {
    ScreenPos at = PlaceText(std::string_view(shown).substr(0, from), after_prompt, cols);
    // After a full row the terminal went on to the next one.
    if (at.col >= cols) at = {at.row + 1, 0};
    const bool clear = from < shown_.size() || below_;
    if (from < shown.size() || clear || !below.empty()) {
      moveTo(at, out);
      if (clear) out->append("\x1b[J");
      out->append(shown, from);
      end = PlaceText(std::string_view(shown).substr(from), at, cols);
    } else {
      end = cursor_;  // nothing to draw or clear
    }
  } else {
    // Up to the first row of the last drawing, the rows above its prompt too.
    const int up = cursor_.row + drawn_above_;
    if (up > 0) appendNumber(out, "\x1b[", up, 'A');
    out->append("\r\x1b[J");
    for (const std::string& row : above_) {
      out->append(row);
      out->append("\r\n");
    }
    shown_above_ = above_;
    drawn_above_ = static_cast<int>(above_.size());
    out->append(prompt);
    out->append(shown);
    end = PlaceText(shown, after_prompt, cols);
  }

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

  if (partial) {
    cursor_ = end;
    moveTo(want, out);
  } else {
    if (end.row > want.row) appendNumber(out, "\x1b[", end.row - want.row, 'A');
    out->append("\r");
    if (want.col > 0) appendNumber(out, "\x1b[", want.col, 'C');
  }

  drawn_ = true;
  tall_ = false;
  prompt_.assign(prompt);
  shown_ = std::move(shown);
  below_ = !below.empty();
  cols_ = cols;
  cursor_ = want;
}

}  // namespace lineedit
