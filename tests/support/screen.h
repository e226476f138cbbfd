// A model terminal for the line editor's drawings, for the tests and the
// fuzz targets: the cells of its rows and where the cursor is. Pure logic;
// one thread.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace kalktest {

// A terminal as far as the renderer uses one: it wraps at the right margin
// (a character that does not fit starts the next row; after the last column
// the wrap waits for the next character, which a cursor move cancels), and
// knows CR, LF, ESC [ n A, ESC [ n B, ESC [ n C, ESC [ J and ignores ESC [ ... m.
class Screen {
 public:
  explicit Screen(int cols) : cols_(cols) {}

  void Write(std::string_view out) {
    for (std::size_t i = 0; i < out.size();) {
      if (std::size_t esc = text::EscapeLength(out, i)) {
        control(out.substr(i, esc));
        i += esc;
      } else if (out[i] == '\r') {
        col_ = 0;
        wrap_ = false;
        ++i;
      } else if (out[i] == '\n') {
        ++row_;
        wrap_ = false;
        ++i;
      } else {
        std::size_t n = text::CharLength(out, i);
        put(out.substr(i, n), text::CharWidth(out, i));
        i += n;
      }
    }
  }
  /// The rows without their trailing blanks, less the empty rows at the
  /// bottom, and where the cursor is.
  std::string Shown() const {
    std::string s;
    std::size_t filled = s.size();
    for (const std::vector<std::string>& cells : rows_) {
      std::string line;
      for (const std::string& cell : cells) line += cell.empty() ? " " : cell;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      s += line + "|\n";
      if (!line.empty()) filled = s.size();
    }
    s.resize(filled);
    return s + "cursor " + std::to_string(row_) + "," + std::to_string(col_);
  }

 private:
  std::vector<std::string>& rowAt(int r) {
    if (static_cast<int>(rows_.size()) <= r) rows_.resize(r + 1, std::vector<std::string>(cols_));
    return rows_[r];
  }
  void put(std::string_view ch, int width) {
    if (width == 0) {  // joins the character before it, in the last column while a wrap waits
      if (wrap_) {
        rowAt(row_)[col_] += ch;
      } else if (col_ > 0) {
        rowAt(row_)[col_ - 1] += ch;
      }
      return;
    }
    if (wrap_ || col_ + width > cols_) {
      ++row_;
      col_ = 0;
      wrap_ = false;
    }
    rowAt(row_)[col_] = std::string(ch);
    if (width == 2) rowAt(row_)[col_ + 1] = "";
    col_ += width;
    if (col_ == cols_) {
      col_ = cols_ - 1;
      wrap_ = true;
    }
  }
  void control(std::string_view seq) {
    int n = std::max(1, std::atoi(std::string(seq.substr(2)).c_str()));
    switch (seq.back()) {
      case 'A':
        row_ = std::max(0, row_ - n);
        wrap_ = false;
        break;
      case 'B':
        row_ += n;
        wrap_ = false;
        break;
      case 'C':
        col_ = std::min(cols_ - 1, col_ + n);
        wrap_ = false;
        break;
      case 'J':
        for (int c = col_; c < cols_; ++c) rowAt(row_)[c].clear();
        rows_.resize(std::min<std::size_t>(rows_.size(), row_ + 1));
        break;
      default: break;
    }
  }

  int cols_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace kalktest
