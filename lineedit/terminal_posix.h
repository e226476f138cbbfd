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

/// The terminal's mode on one descriptor: the mode it had (the user's),
/// raw mode for a read, and the mode of waiting between reads, in which the
/// keys typed meanwhile wait for the next read: no echo, no line editing
/// nor flow control that would take or hold them, and, unlike raw mode, the
/// output processing and the signals of keys (Control-C) as the user's mode
/// has them. Whatever the process ends by (Restore, a signal that RawSignals
/// watches, exit), the user's mode comes back.
class Terminal {
 public:
  explicit Terminal(int fd) : fd_(fd) {}
  ~Terminal() { Restore(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// No echo, no line buffering, no signals from keys, no output
  /// processing, one byte at a time. The user's mode is read first, unless
  /// the terminal is waiting between reads. False when the mode cannot be set.
  bool EnterRaw();
  /// Raw mode again after a stop, during which a shell may have set the
  /// terminal's mode: the raw mode set before, or a fresh EnterRaw when a
  /// Restore ran since.
  bool Reenter();
  /// Puts back the user's mode; does nothing when it is in place.
  /// Async-signal-safe and callable from any thread.
  void Restore();
  /// After a stop, before which a Restore found the terminal waiting
  /// between reads: waiting again, when the process has the terminal (in
  /// the background it is the shell's). Async-signal-safe.
  void Resume();
  /// Ends raw mode: to the mode of waiting between reads when `wait`, else
  /// to the user's mode; a Restore from elsewhere that ran meanwhile may be
  /// undone, so an owner that was closed Restores after this. REQUIRES:
  /// EnterRaw succeeded, on this thread.
  void Leave(bool wait);

 private:
  enum State { kUsers, kRaw, kWaiting };

  int fd_;
  termios saved_{};  ///< the user's mode
  termios raw_mode_{};
  termios waiting_mode_{};
  std::atomic<int> state_{kUsers};
  std::atomic<bool> restored_waiting_{false};  ///< the last Restore ended a wait
};

/// Raw mode for a scope, and after it the user's mode, or the mode of
/// waiting for the next read once WaitAfter was called.
class RawModeGuard {
 public:
  explicit RawModeGuard(Terminal* terminal) : terminal_(terminal), ok_(terminal->EnterRaw()) {}
  ~RawModeGuard() {
    if (ok_) terminal_->Leave(wait_);
  }
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  bool ok() const { return ok_; }
  /// Another read follows soon: the keys typed until then are kept for it.
  void WaitAfter() { wait_ = true; }

 private:
  Terminal* terminal_;
  bool ok_;
  bool wait_ = false;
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
