#include "session.h"

#include <utility>

namespace kalk {

SessionState TakeState(const Calc& calc) {
  SessionState state;
  state.stack = calc.stack.values();
  for (const auto& [name, value] : calc.registers.All()) state.registers.emplace_back(name, value);
  state.has_lastx = calc.lastx.has_value();
  state.lastx = calc.lastx.value();
  state.modes = calc.modes;
  return state;
}

void GiveState(Calc& calc, SessionState state, bool keep_display, bool keep_angle) {
  // Quietly, since the values are no change of this session's to trace, and
  // with the backup of the stack as it came back: an undo before anything
  // else keeps it.
  calc.stack.Load(state.stack);
  for (const auto& [name, value] : state.registers) calc.registers.Set(name, value);
  if (state.has_lastx) calc.lastx.Set(state.lastx);
  if (!keep_display) calc.modes.display = state.modes.display;
  if (!keep_angle) calc.modes.degrees = state.modes.degrees;
}

}  // namespace kalk
