// The calculator's side of an interactive session's own features: its
// state taken for the state file and given back from it. Main thread only.
#pragma once

#include "calc.h"
#include "state.h"

namespace kalk {

/// What the calculator holds that the next session gets back.
SessionState TakeState(const Calc& calc);

/// Gives the state back to a calculator that has evaluated nothing yet:
/// the values become its stack with nothing for undo to go back to before
/// them. The display and the angle mode each come back unless the command
/// line chose it (`keep_display`, `keep_angle`).
void GiveState(Calc& calc, SessionState state, bool keep_display, bool keep_angle);

}  // namespace kalk
