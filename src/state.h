// The session state that --resume keeps between interactive sessions (the
// stack, the registers, lastx, the display and angle modes) and its text
// form. Pure functions; any thread. The file itself is state_posix.h's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bigalloc.h"
#include "modes.h"

namespace kalk {

/// What a session leaves for the next one.
struct SessionState {
  Values stack;  ///< bottom first
  std::vector<std::pair<std::string, double>> registers;
  bool has_lastx = false;
  double lastx = 0;
  Modes modes;  ///< the display and angle modes; the levels shown are the options'
};

/// The version that FormatState writes and the newest that ParseState reads.
inline constexpr int kStateVersion = 1;
/// A longer file is refused unread: it cannot be one that a session wrote
/// unless that session held tens of millions of values.
inline constexpr std::size_t kStateMaxBytes = std::size_t{1} << 30;

/// The text of the state: a version line, then one line per field, every
/// value in the shortest form that reads back to the same double.
std::string FormatState(const SessionState& state);

/// Why ParseState refused a text.
enum class StateProblem {
  kNone,
  kForeign,  ///< not a state file of this program
  kNewer,    ///< a later version wrote it
  kDamaged,  ///< the version line is right but the rest is not
};

/// Reads a text that FormatState wrote into *state. On a problem *state is
/// left empty and *detail says where ("line 4: ...").
StateProblem ParseState(std::string_view text, SessionState* state, std::string* detail);

/// The state file's path: $XDG_STATE_HOME/kalk/state when that is an
/// absolute path, else ~/.local/state/kalk/state; empty without either.
std::string StatePath(const char* xdg_state_home, const char* home);

}  // namespace kalk
