// The calculation history's lines as strings, as "history" prints them, for
// tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "calc_history.h"

namespace kalk {

/// Every line, oldest first, without line feeds.
inline std::vector<std::string> HistoryLines(const CalcHistory& history) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* file = open_memstream(&buf, &len);
  history.Print(file);
  std::fclose(file);
  std::vector<std::string> lines;
  std::string_view text(buf, len);
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  std::free(buf);
  return lines;
}

}  // namespace kalk
