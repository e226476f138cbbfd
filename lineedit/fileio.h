// Whole writes and reads on file descriptors, shared by the terminal and the
// history file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace lineedit {

/// An open file descriptor that has one owner, and so one close: the
/// owner's end, a reset, or the owner that it is moved to.
class Descriptor {
 public:
  Descriptor() = default;
  /// Takes `fd` (-1: none).
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  /// Closes the descriptor held, if any, and takes `fd`.
  void reset(int fd = -1);
  /// Gives up the descriptor without closing it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

/// Writes all of `data`, retrying after signals. False when a write fails
/// (errno tells why). Async-signal-safe.
bool WriteAll(int fd, std::string_view data);

/// Reads exactly `size` bytes at `offset`, retrying after signals. False on
/// an error or when the file ends first.
bool ReadAllAt(int fd, std::uint64_t offset, char* buf, std::size_t size);

}  // namespace lineedit
