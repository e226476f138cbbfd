// Prefix completion from a tree of words. Pure logic; no terminal.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lineedit {

/// One entry of the completion tree. A fixed entry has a `word` (which ends
/// with the blank that completing it inserts); a dynamic entry has `dynamic`
/// instead, which is asked for its words (each ending with a blank) at every
/// request and is given the whole input line. The root has neither.
struct CompletionNode {
  std::string word;
  std::function<std::vector<std::string>(const std::string& line)> dynamic;
  std::vector<CompletionNode> children;
};

}  // namespace lineedit
