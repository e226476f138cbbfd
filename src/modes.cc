#include "modes.h"

namespace kalk {

void AppendModeTags(std::string* prompt, const Modes& modes) {
  for (const Mode& mode : kModes) {
    const bool on = mode.sets == ModeSets::kDisplay   ? mode.form == modes.display.form
                    : mode.sets == ModeSets::kDegrees ? modes.degrees
                                                      : !modes.degrees;
    if (mode.tag.empty() || !on) continue;
    prompt->append("->");
    prompt->append(mode.tag);
    if (mode.takes_n) prompt->append(std::to_string(modes.display.decimals));
  }
}

std::string ModeSynopsis() {
  std::string text = "[";
  for (const Mode& mode : kModes) {
    // The display modes exclude each other; the angle unit goes with any.
    if (!mode.option || mode.sets != ModeSets::kDisplay) continue;
    if (text.size() > 1) text += " | ";
    text += "--";
    text += mode.word;
    if (mode.takes_n) text += "=N";
  }
  text += "]";
  return text;
}

}  // namespace kalk
