/*
 * Lays out a stack's top values as labelled lines in two passes: the first prints the values and
 * finds the widest, the second pads each to that width.
 */
#include "stack_view.h"

#include <algorithm>

namespace kalk {

std::vector<std::string> StackLines(const Values& values, std::size_t levels, Display display,
                                    std::size_t width) {
  const std::size_t n = std::min(levels, values.size());
  std::vector<std::string> texts(n);
  std::size_t column = 0;
  for (std::size_t i = 0; i < n; ++i) {
    AppendDisplayed(&texts[i], values[values.size() - n + i], display);
    column = std::max(column, texts[i].size());
  }
  const std::size_t label_width = std::to_string(n).size();
  // The label and ": " take label_width + 2 columns. A width no larger than that gives 0, where
  // the unsigned subtraction would wrap.
  const std::size_t room = width > label_width + 2 ? width - label_width - 2 : 0;
  if (width > 0) column = std::min(column, room);
  std::vector<std::string> lines(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string label = std::to_string(n - i);
    std::string& line = lines[i];
    line.assign(label_width - label.size(), ' ');
    line += label;
    line += ": ";
    if (texts[i].size() < column) line.append(column - texts[i].size(), ' ');
    line += texts[i];
  }
  return lines;
}

}  // namespace kalk
