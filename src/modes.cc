#include "modes.h"

namespace kalk {

void AppendModeTags(std::string* prompt, const Modes& modes) {
  for (const Mode& mode : kModes) {
    if (mode.tag.empty() || !IsOn(mode, modes)) continue;
    prompt->append("->");
    prompt->append(mode.tag);
    if (mode.takes_n) prompt->append(std::to_string(modes.display.decimals));
  }
}

std::string ModeSynopsis() {
  std::string text = "[";
  for (const Mode& mode : kModes) {
    // The display forms exclude each other; a switch goes with any.
    if (!mode.option || mode.sets != nullptr) continue;
    if (text.size() > 1) text += " | ";
    text += "--";
    text += mode.word;
    if (mode.takes_n) text += "=N";
  }
  text += "]";
  return text;
}

}  // namespace kalk
