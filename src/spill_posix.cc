#include "spill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kalk {

namespace {

// An unlinked file in `dir`: O_TMPFILE never gives it a name, and where the
// file system lacks it a named file is unlinked at once.
int openUnlinked(const std::string& dir) {
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string path = dir + "/kalk-XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

// Runs `io(done)` until `size` bytes are through, again after a signal;
// 0, or the error, with `none` for a call that moves no byte.
template <class Io>
int transferAll(std::size_t size, int none, Io io) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = io(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : none;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

SpillFile::~SpillFile() {
  if (fd_ >= 0) close(fd_);
}

bool SpillFile::Append(const void* data, std::size_t size) {
  if (fd_ < 0) {
    const char* dir = std::getenv("TMPDIR");
    fd_ = openUnlinked(dir != nullptr && *dir != '\0' ? dir : "/tmp");
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
  }
  const char* p = static_cast<const char*>(data);
  const int error = transferAll(size, ENOSPC, [&](std::size_t done) {
    return pwrite(fd_, p + done, size - done, static_cast<off_t>(size_ + done));
  });
  if (error != 0) {
    error_ = error;
    // What went in of this piece is no part of the file.
    [[maybe_unused]] int ignored = ftruncate(fd_, static_cast<off_t>(size_));
    return false;
  }
  size_ += size;
  return true;
}

void SpillFile::Truncate(std::uint64_t size) {
  if (fd_ < 0 || size >= size_) return;
  // Should the file keep its bytes, they are past size_, so never read.
  [[maybe_unused]] int ignored = ftruncate(fd_, static_cast<off_t>(size));
  size_ = size;
}

bool SpillFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  if (fd_ < 0 || offset + size > size_) {
    error_ = EINVAL;
    return false;
  }
  char* p = static_cast<char*>(data);
  const int error = transferAll(size, EIO, [&](std::size_t done) {
    return pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
  });
  if (error != 0) {
    error_ = error;
    return false;
  }
  return true;
}

}  // namespace kalk
