// The terminal and file descriptors: raw mode, window size, waiting for
// input together with a wake-up pipe. The only place that uses termios.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string_view>

#include "lineedit/fileio.h"  // WriteAll, for the terminal
#include "lineedit/terminal.h"

namespace lineedit {

/// Height of the terminal on `fd` in rows, or 0 when unknown.
int TerminalRows(int fd);

/// Reads what is there, up to `size` bytes, retrying after a signal.
/// Returns the count, 0 at the end of input, -1 on an error.
long ReadSome(int fd, char* buf, std::size_t size);

/// The terminal's mode on one descriptor, saved while it is raw.
class Terminal {
 public:
  explicit Terminal(int fd) : fd_(fd) {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// No echo, no line buffering, no signals from keys, no output
  /// processing, one byte at a time. False when the mode cannot be set.
  bool EnterRaw();
  /// Raw mode again after a stop, during which a shell may have set the
  /// terminal's mode: the raw mode set before, or a fresh EnterRaw when a
  /// Restore ran since.
  bool Reenter();
  /// Puts back the mode EnterRaw found; does nothing when not raw.
  /// Async-signal-safe and callable from any thread.
  void Restore();
  /// Puts back the mode EnterRaw found, even when a Restore from elsewhere
  /// ran while EnterRaw was still setting raw mode. REQUIRES: EnterRaw
  /// succeeded, on this thread.
  void Leave();

 private:
  int fd_;
  termios saved_{};
  termios raw_mode_{};
  std::atomic<bool> raw_{false};
};

/// Raw mode for a scope.
class RawModeGuard {
 public:
  explicit RawModeGuard(Terminal* terminal) : terminal_(terminal), ok_(terminal->EnterRaw()) {}
  ~RawModeGuard() {
    if (ok_) terminal_->Leave();
  }
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  Terminal* terminal_;
  bool ok_;
};

/// A self-pipe that wakes a wait from another thread or a signal handler.
class WakePipe {
 public:
  WakePipe() = default;
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool Open();
  /// Async-signal-safe.
  void Wake() const;
  /// Empties the pipe.
  void Drain() const;
  int write_fd() const { return fds_[1]; }
  int read_fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

enum class Ready { kInput, kWake };

/// Waits until `fd` has input (or has ended, or fails: a read then tells)
/// or the pipe has been woken.
Ready WaitForInput(int fd, const WakePipe& wake);

}  // namespace lineedit
