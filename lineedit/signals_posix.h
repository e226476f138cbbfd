// Signals the line editor handles: SIGINT and SIGTERM (captured for the
// rest of the run), SIGWINCH, SIGTSTP, SIGCONT and the signals that end the
// process (watched while the terminal is raw), and SIGTSTP raised for
// Control-Z. The only place that installs handlers.
#pragma once

#include <signal.h>

#include "lineedit/terminal.h"  // SetInterruptHook

namespace lineedit {

/// From now on SIGINT and SIGTERM call fn(arg) instead of ending the
/// process. REQUIRES: fn is async-signal-safe.
void CaptureTermination(void (*fn)(void*), void* arg);
/// If fn(arg) is what the signals call, they call nothing from now on (they
/// stay captured).
void ReleaseTermination(void* arg);

/// Watches SIGWINCH for a scope: each one marks the window as changed and
/// wakes the pipe whose write end is given. The previous handler comes back
/// at the end of the scope.
class WindowWatch {
 public:
  explicit WindowWatch(int wake_fd);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;
  /// Whether the window changed since the last call.
  static bool TakeChange();

 private:
  struct sigaction saved_;
};

/// Guards the terminal for a scope in which it is not in the user's mode.
/// Every signal whose default action ends the process, and whose action is
/// still that default, first calls restore(arg) and then ends the process
/// as the default would, so the exit status still tells the signal. SIGTSTP
/// calls restore(arg) before the process stops, and resume(arg) once it goes
/// on. Then (SIGCONT too, or a stop the kernel refused) the process counts
/// as continued and the pipe whose write end is given is woken. The previous
/// actions come back at the end of the scope.
class RawSignals {
 public:
  /// REQUIRES: restore and resume are async-signal-safe.
  RawSignals(void (*restore)(void*), void (*resume)(void*), void* arg, int wake_fd);
  ~RawSignals();
  RawSignals(const RawSignals&) = delete;
  RawSignals& operator=(const RawSignals&) = delete;
  /// Whether the process was continued since the last call.
  static bool TakeContinued();

 private:
  static constexpr int kMaxSignal = NSIG;
  struct sigaction saved_[kMaxSignal];
  bool installed_[kMaxSignal] = {};
};

/// Stops the process as Control-Z in a shell does (SIGTSTP with its default
/// action) and returns once it is continued. Does nothing when SIGTSTP is
/// ignored.
void SuspendProcess();

}  // namespace lineedit
