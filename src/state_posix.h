// The state file on disk: reading it without following links or blocking
// on what is no regular file, keeping a bad one aside, and replacing it
// whole (a temporary file renamed over it, mode 600, directories 700).
// Main thread only.
#pragma once

#include <string>

#include "state.h"

namespace kalk {

enum class LoadStatus {
  kLoaded,
  kAbsent,   ///< no file yet: a first session
  kRefused,  ///< not read; *message says why and where the file went
};

/// Reads the state file at `path` into *state. A file that is damaged,
/// foreign, newer, huge or unreadable is renamed to `path` + ".bad" so that
/// the next save does not destroy it; a directory, a FIFO or a symbolic link
/// is left alone and not followed. On kRefused *message is one line,
/// without its line feed, and *state is empty.
LoadStatus LoadStateFile(const std::string& path, SessionState* state, std::string* message);

/// Writes the state to `path`, creating its directories (mode 700). Another
/// session reads either the old file or the new one, never a part. False
/// with *message when it cannot.
bool SaveStateFile(const std::string& path, const SessionState& state, std::string* message);

}  // namespace kalk
