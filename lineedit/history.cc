#include "lineedit/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace lineedit {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes the pieces in order, in one call when the system takes them whole,
// so that another process appending to the same file cannot come between.
bool writeAllv(int fd, std::string_view a, std::string_view b, std::string_view c) {
  iovec parts[3] = {{const_cast<char*>(a.data()), a.size()},
                    {const_cast<char*>(b.data()), b.size()},
                    {const_cast<char*>(c.data()), c.size()}};
  iovec* next = parts;
  int left = 3;
  while (left > 0) {
    ssize_t n = ::writev(fd, next, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto done = static_cast<std::size_t>(n);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

bool readAll(int fd, std::string* out) {
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(block, static_cast<std::size_t>(n));
  }
}

constexpr int kOpenFlags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC;
constexpr mode_t kMode = 0666;

}  // namespace

// ---------------------------------------------------------------- History

void History::push(std::string_view line) {
  if (limit_ == 0) return;
  if (count_ < limit_) {
    ring_.emplace_back(line);
    ++count_;
    return;
  }
  ring_[first_].assign(line);
  first_ = (first_ + 1) % limit_;
}

bool History::Add(std::string_view line) {
  if (line.empty() || (count_ > 0 && (*this)[count_ - 1] == line)) return false;
  push(line);
  return true;
}

History::LoadResult History::Load(std::string_view text) {
  LoadResult result;
  for (;;) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    ++result.lines;
    std::string_view line = trim(text.substr(0, end));
    if (!line.empty()) push(line);
    text.remove_prefix(end + 1);
  }
  result.ends_with_line_feed = text.empty();
  return result;
}

std::string_view History::operator[](std::size_t i) const {
  return ring_[(first_ + i) % ring_.size()];
}

std::string History::Text() const {
  std::string text;
  for (std::size_t i = 0; i < count_; ++i) {
    text += (*this)[i];
    text += '\n';
  }
  return text;
}

// ------------------------------------------------------------ HistoryFile

bool HistoryFile::Open(const std::string& path, std::size_t limit, History* history) {
  Close();
  int fd = ::open(path.c_str(), kOpenFlags, kMode);
  if (fd < 0) return false;
  // Only a regular file has an end to load up to: /dev/zero or /dev/full
  // would be read forever, and a FIFO would block the start for good.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string text;
  if (!readAll(fd, &text)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  History::LoadResult loaded = history->Load(text);
  needs_line_feed_ = !loaded.ends_with_line_feed;
  if (loaded.lines > limit) rewrite(path, history->Text());
  return true;
}

bool HistoryFile::rewrite(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), kOpenFlags | O_TRUNC, kMode);
  if (fd < 0) return false;
  if (!writeAll(fd, text) || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  ::close(fd_);
  fd_ = fd;
  needs_line_feed_ = false;
  return true;
}

void HistoryFile::Append(std::string_view line) {
  if (fd_ < 0) return;
  if (needs_line_feed_) {
    pending_ += '\n';
    needs_line_feed_ = false;
  }
  if (line.size() >= kDirectAppend) {
    // A long line goes out at once, without a copy into the queue.
    writeAllv(fd_, pending_, line, "\n");
    pending_.clear();
    return;
  }
  pending_ += line;
  pending_ += '\n';
}

void HistoryFile::WritePending() {
  if (fd_ >= 0 && !pending_.empty()) writeAll(fd_, pending_);
  pending_.clear();
}

void HistoryFile::Close() {
  if (fd_ < 0) return;
  WritePending();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace lineedit
