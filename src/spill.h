// A scratch file that takes what memory should not keep: an unlinked
// temporary file, written at its end and read anywhere, gone with the
// process however it ends. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalk {

class SpillFile {
 public:
  SpillFile() = default;
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  /// Appends `size` bytes, creating the file on first use (in TMPDIR, else
  /// /tmp). All or nothing: false, with the file as it was, when the file
  /// cannot be created or written.
  bool Append(const void* data, std::size_t size);
  /// Drops what was appended after the first `size` bytes.
  void Truncate(std::uint64_t size);
  /// Reads `size` bytes at `offset`; false on an error or past the end.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
  /// How many bytes were appended.
  std::uint64_t size() const { return size_; }
  /// The errno value of the last failure, 0 if none.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable int error_ = 0;
};

}  // namespace kalk
