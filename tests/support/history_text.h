// Loading a line editor history from a text in memory, for tests and fuzz
// targets. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lineedit/history.h"

namespace lineedit {

/// History::LoadTail over `text`; `limit` is the history's own limit of entries.
inline History::LoadResult LoadText(History* history, std::size_t limit, std::string_view text,
                                    std::size_t block = History::kLoadBlock) {
  History::LoadResult result;
  history->LoadTail(
      text.size(),
      [text](std::uint64_t offset, char* out, std::size_t n) {
        text.copy(out, n, static_cast<std::size_t>(offset));
        return true;
      },
      limit, &result, block);
  return result;
}

}  // namespace lineedit
