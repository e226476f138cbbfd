// The history list and its file. The list is pure logic and loads from a
// string; HistoryFile does the file's reading, rewriting and appending.
// One thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lineedit {

/// Accepted lines, oldest first, at most `limit` of them.
class History {
 public:
  explicit History(std::size_t limit) : limit_(limit) {}

  /// Stores `line` as the newest entry, dropping the oldest beyond the
  /// limit. Returns false, storing nothing, when the line is empty or equals
  /// the newest entry.
  bool Add(std::string_view line);

  struct LoadResult {
    std::size_t lines = 0;            ///< lines ended by a line feed, blank ones too
    bool ends_with_line_feed = true;  ///< false when a last part lacks one
  };
  /// Adds the lines of a history file's text: each line ended by a line
  /// feed, with white space at both ends removed; empty ones are skipped and
  /// a last part without a line feed is ignored.
  LoadResult Load(std::string_view text);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// Entry `i`, 0 being the oldest. REQUIRES: i < size().
  std::string_view operator[](std::size_t i) const;
  /// Every entry followed by a line feed, oldest first: the file's text.
  std::string Text() const;

 private:
  void push(std::string_view line);

  std::size_t limit_;
  // A ring, so that a full history reuses the strings' memory.
  std::vector<std::string> ring_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

/// The history file, open for reading and appending while the editor lives.
class HistoryFile {
 public:
  static constexpr std::size_t kDirectAppend = 1 << 20;

  HistoryFile() = default;
  ~HistoryFile() { Close(); }
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  /// Opens `path`, creating it (mode 0666 less the umask), and loads it into
  /// *history. A file of more than `limit` lines is rewritten with what was
  /// kept, through `path` + ".tmp" and a rename; if that fails the old file
  /// stays in use. Returns false when the file cannot be opened: the history
  /// then lives in memory only.
  bool Open(const std::string& path, std::size_t limit, History* history);
  bool is_open() const { return fd_ >= 0; }

  /// Queues `line` and a line feed for appending (after a line feed of its
  /// own when the file's last line lacked one). A line of kDirectAppend bytes
  /// or more is written at once, with what was queued before it.
  void Append(std::string_view line);
  bool has_pending() const { return !pending_.empty(); }
  /// Writes what Append queued. A failed write is dropped.
  void WritePending();
  /// Writes what is pending and closes the file.
  void Close();

 private:
  bool rewrite(const std::string& path, const std::string& text);

  int fd_ = -1;
  bool needs_line_feed_ = false;
  std::string pending_;
};

}  // namespace lineedit
