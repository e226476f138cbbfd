// The history list and its file. The list is pure logic and loads from a
// string; HistoryFile does the file's reading, rewriting and appending.
// One thread; HistoryFile closes a file that its rewrite replaced on a
// thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lineedit/fileio.h"

namespace lineedit {

/// Accepted lines, oldest first, at most `limit` of them, none longer than
/// `max_entry` bytes.
class History {
 public:
  /// The longest entry kept, in bytes: a longer line is neither stored nor
  /// loaded, so that one huge paste cannot slow every later start.
  static constexpr std::size_t kMaxEntry = 1 << 16;
  /// How much of a history file the loader reads at a time.
  static constexpr std::size_t kLoadBlock = 1 << 16;

  explicit History(std::size_t limit, std::size_t max_entry = kMaxEntry)
      : limit_(limit), max_entry_(max_entry) {}

  /// Stores `line` as the newest entry, dropping the oldest beyond the
  /// limit. Returns false, storing nothing, when the line is empty, longer
  /// than the longest entry, or equals the newest entry.
  bool Add(std::string_view line);

  struct LoadResult {
    bool over_limit = false;  ///< more lines ended by a line feed (blank ones too) than asked
    bool ends_with_line_feed = true;  ///< false when a last part lacks one
  };
  /// Fills `n` bytes at `offset` of the file; false on an error.
  using ReadAt = std::function<bool(std::uint64_t offset, char* out, std::size_t n)>;
  /// Loads a history file of `size` bytes: each line ended by a line feed
  /// becomes an entry, with white space at both ends removed; empty lines
  /// and lines longer than the longest entry are skipped, and a last part
  /// without a line feed is ignored; the newest entries are kept. The file
  /// is read backwards in blocks of `block` bytes, only as far as the kept
  /// entries and the count of lines against `line_limit` need. Returns
  /// false, loading nothing, when a read fails.
  bool LoadTail(std::uint64_t size, const ReadAt& read, std::size_t line_limit, LoadResult* result,
                std::size_t block = kLoadBlock);
  void Clear();

  std::size_t size() const { return count_; }
  /// Entry `i`, 0 being the oldest. REQUIRES: i < size().
  std::string_view operator[](std::size_t i) const;
  /// Every entry followed by a line feed, oldest first: the file's text.
  std::string Text() const;

 private:
  void push(std::string_view line);

  std::size_t limit_;
  std::size_t max_entry_;
  // A ring, so that a full history reuses the strings' memory.
  std::vector<std::string> ring_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

/// The history file, open for reading and appending while the editor lives.
/// Several processes can share it: every write takes an advisory lock on
/// the file for its own moment only, and a process whose file was replaced
/// by another one's rewrite moves to the new file before writing. The file
/// that a rewrite replaced is closed on a thread of its own (see
/// WaitForReplaced); the object is still used from one thread.
class HistoryFile {
 public:
  HistoryFile() = default;
  ~HistoryFile() { Close(); }
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  /// Opens `path`, creating it for its owner only (it holds what the user
  /// typed), and loads it into *history. A file of more than `limit` lines
  /// is rewritten with what was kept, through a temporary file of this
  /// process's own next to the real file (a symbolic link stays one) that
  /// takes the old file's mode and owner, and a rename; if that fails the
  /// old file stays in use. Returns false when the file cannot be opened or
  /// is not a regular file: the history then lives in memory only.
  bool Open(const std::string& path, std::size_t limit, History* history);

  /// Queues `line` and a line feed for appending. A line longer than
  /// History::kMaxEntry is dropped.
  void Append(std::string_view line);
  /// Writes what Append queued, after a line feed when the file's last line
  /// lacks one (a line that another program wrote stays whole). A write
  /// that fails (a full disk) is dropped, and undone when the lock was had:
  /// the file is cut back to its size before, so that no part of a line is
  /// left to become an entry of its own.
  void WritePending();
  /// Waits until the file that Open's rewrite replaced is closed. That close
  /// frees the blocks of a file whose last name the rewrite took away, which
  /// takes long for a large file, so it runs beside the first prompt
  /// (history_bench's BM_FirstPrompt shows the difference).
  void WaitForReplaced();
  /// Writes what is pending and closes the file, after WaitForReplaced.
  void Close();

 private:
  class Lock;
  enum class Rewrite { kDone, kReplaced };
  Rewrite rewrite(std::size_t limit, History* history, std::uint64_t loaded_size);
  Lock lockCurrent();
  /// Closes `fd` on another thread, or at once when none can be started.
  void closeReplaced(Descriptor fd);

  std::string path_;
  Descriptor fd_;
  std::string pending_;
  std::thread closing_;  ///< closes the replaced file
};

}  // namespace lineedit
