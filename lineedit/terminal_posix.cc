#include "lineedit/terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lineedit {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int TerminalColumns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

int TerminalRows(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

long ReadSome(int fd, char* buf, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN) return -1;
    if (errno == EAGAIN) {
      // A non-blocking descriptor with nothing to read yet: sleep until it has something instead
      // of spinning.
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
    }
  }
}

// ---------------------------------------------------------------- Terminal

namespace {

// The terminal that waits between reads, put back to the user's mode when
// the process ends through exit (a script's os.exit, say).
std::atomic<Terminal*> g_waiting{nullptr};

void restoreAtExit() {
  if (Terminal* t = g_waiting.load()) t->Restore();
}

}  // namespace

bool Terminal::EnterRaw() {
  const int state = state_.load();
  if (state == kRaw) return true;
  if (state == kUsers) {
    termios mode;
    if (::tcgetattr(fd_, &mode) != 0) return false;
    saved_ = mode;
    mode.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    mode.c_oflag &= ~OPOST;
    mode.c_cflag |= CS8;
    // Without ISIG, Control-C and Control-Z arrive as keys.
    mode.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    raw_mode_ = mode;
    // Waiting: the keys reach the next read as raw mode would read them,
    // neither echoed (the read draws them) nor taken by the line editing
    // (Control-D, Control-U), nor held by Control-S.
    mode = saved_;
    mode.c_iflag &= ~(ICRNL | INPCK | ISTRIP | IXON);
    mode.c_lflag &= ~(ECHO | ICANON | IEXTEN);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    waiting_mode_ = mode;
  }
  // Marked first, so that a Restore from a signal meanwhile puts the user's
  // mode back.
  state_.store(kRaw);
  if (::tcsetattr(fd_, TCSADRAIN, &raw_mode_) != 0) {
    state_.store(state);
    return false;
  }
  return true;
}

bool Terminal::Reenter() {
  if (state_.load() != kRaw) return EnterRaw();
  return ::tcsetattr(fd_, TCSADRAIN, &raw_mode_) == 0;
}

void Terminal::Restore() {
  const int state = state_.exchange(kUsers);
  restored_waiting_.store(state == kWaiting);
  if (state != kUsers) ::tcsetattr(fd_, TCSADRAIN, &saved_);
  Terminal* self = this;
  g_waiting.compare_exchange_strong(self, nullptr);
}

void Terminal::Resume() {
  if (!restored_waiting_.exchange(false) || ::tcgetpgrp(fd_) != ::getpgrp()) return;
  if (state_.load() != kUsers) return;
  // Set before it is marked, as in Leave.
  ::tcsetattr(fd_, TCSADRAIN, &waiting_mode_);
  int users = kUsers;
  state_.compare_exchange_strong(users, kWaiting);
}

void Terminal::Leave(bool wait) {
  if (wait) {
    static const bool hooked = std::atexit(restoreAtExit) == 0;
    static_cast<void>(hooked);
    g_waiting.store(this);
  }
  // Set before it is marked: a Restore in between then finds a state other
  // than the user's and puts that back.
  ::tcsetattr(fd_, TCSADRAIN, wait ? &waiting_mode_ : &saved_);
  state_.store(wait ? kWaiting : kUsers);
}

// ---------------------------------------------------------------- WakePipe

WakePipe::~WakePipe() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

bool WakePipe::Open() { return ::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0; }

void WakePipe::Wake() const {
  if (fds_[1] < 0) return;
  int saved = errno;
  char byte = 1;
  // A full pipe is awake already.
  [[maybe_unused]] ssize_t n = ::write(fds_[1], &byte, 1);
  errno = saved;
}

void WakePipe::Drain() const {
  char buf[64];
  // Ends because the pipe is non-blocking: once it is empty, read returns -1.
  while (::read(fds_[0], buf, sizeof buf) > 0) {
  }
}

Ready WaitForInput(int fd, const WakePipe& wake) {
  pollfd fds[2] = {{wake.read_fd(), POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Ready::kInput;  // the read will report the trouble
    }
    if (fds[0].revents != 0) return Ready::kWake;
    if (fds[1].revents != 0) return Ready::kInput;
  }
}

}  // namespace lineedit
