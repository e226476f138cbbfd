/*
 * Closes owned descriptors, and repeats write and pread until the whole request is done, since
 * either may transfer fewer bytes than asked.
 */
#include "lineedit/fileio.h"

#include <unistd.h>

#include <cerrno>

namespace lineedit {

void Descriptor::reset(int fd) {
  // No retry after EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After 4 of 10 bytes are written, the next round offers the other 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadAllAt(int fd, std::uint64_t offset, char* buf, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::pread(fd, buf, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before `size` bytes came; errno is not set then.
    if (n <= 0) return false;
    buf += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace lineedit
