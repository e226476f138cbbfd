// Whole writes and reads on file descriptors, shared by the terminal and the
// history file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lineedit {

/// Writes all of `data`, retrying after signals. False when a write fails
/// (errno tells why). Async-signal-safe.
bool WriteAll(int fd, std::string_view data);

/// Reads exactly `size` bytes at `offset`, retrying after signals. False on
/// an error or when the file ends first.
bool ReadAllAt(int fd, std::uint64_t offset, char* buf, std::size_t size);

}  // namespace lineedit
