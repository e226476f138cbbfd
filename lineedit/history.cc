#include "lineedit/history.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "lineedit/fileio.h"
#include "text.h"

namespace lineedit {

using text::Trim;

namespace {

// Whether two file statuses name the same file.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the history file for reading and appending; only a regular file
// has an end to load up to: /dev/zero or /dev/full would be read forever,
// and a FIFO would block the start for good.
Descriptor openHistory(const std::string& path, struct stat* st) {
  Descriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.ok() || ::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode)) return Descriptor();
  return fd;
}

// A fresh file of this process's own next to `real`, made without following
// a link that another user planted under its name; none on failure.
Descriptor createTemporary(const std::string& real, std::string* name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%lx", static_cast<long>(::getpid()),
                  static_cast<unsigned long>(now.tv_nsec) ^ (++counter * 0x9e3779b9UL));
    *name = real + suffix;
    Descriptor fd(
        ::open(name->c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) {
      if (errno == EEXIST) continue;
      return Descriptor();
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_size != 0) {
      return Descriptor();
    }
    return fd;
  }
  return Descriptor();
}

History::ReadAt readerOf(int fd) {
  return [fd](std::uint64_t offset, char* out, std::size_t n) {
    return ReadAllAt(fd, offset, out, n);
  };
}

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
  if (line.empty() || line.size() > max_entry_ || (count_ > 0 && (*this)[count_ - 1] == line))
    return false;
  push(line);
  return true;
}

bool History::LoadTail(std::uint64_t size, const ReadAt& read, std::size_t line_limit,
                       LoadResult* result, std::size_t block) {
  *result = LoadResult{};
  // Lines are met newest first; the kept ones are pushed oldest first at the end.
  std::vector<std::string> newest;
  std::string line;       // the part of the current line read so far
  bool in_line = false;   // a line feed ending a line has been met
  bool too_long = false;  // the current line is longer than an entry may be
  std::size_t lines = 0;
  // Ends the current line, which starts at `start`. True when nothing
  // further back can change the result.
  auto endLine = [&](std::uint64_t start) {
    ++lines;
    if (!too_long) {
      std::string_view entry = Trim(line);
      if (!entry.empty() && newest.size() < limit_) newest.emplace_back(entry);
    }
    line.clear();
    too_long = false;
    // A line that does not start the file has a line feed before it, which
    // ends one line more.
    std::size_t known = lines + (start > 0 ? 1 : 0);
    result->over_limit = known > line_limit;
    return newest.size() >= limit_ && (result->over_limit || start == 0);
  };
  auto prepend = [&](const char* bytes, std::size_t n) {
    if (too_long) return;
    if (line.size() + n > max_entry_) {
      too_long = true;
      line.clear();
      return;
    }
    line.insert(0, bytes, n);
  };

  std::vector<char> buf(std::max<std::size_t>(block, 1));
  std::uint64_t pos = size;
  bool done = false;
  while (pos > 0 && !done) {
    std::uint64_t start = pos > buf.size() ? pos - buf.size() : 0;
    std::size_t end = static_cast<std::size_t>(pos - start);
    if (!read(start, buf.data(), end)) {
      Clear();
      *result = LoadResult{};
      return false;
    }
    while (end > 0 && !done) {
      const auto* lf = static_cast<const char*>(::memrchr(buf.data(), '\n', end));
      std::size_t from = lf != nullptr ? static_cast<std::size_t>(lf - buf.data()) + 1 : 0;
      if (in_line) prepend(buf.data() + from, end - from);
      if (lf == nullptr) break;
      if (in_line) {
        done = endLine(start + from);
      } else {
        in_line = true;
        result->ends_with_line_feed = start + from == size;
      }
      end = from - 1;
    }
    pos = start;
  }
  if (!in_line) result->ends_with_line_feed = size == 0;
  if (in_line && !done) endLine(0);  // the file's first line
  for (auto it = newest.rbegin(); it != newest.rend(); ++it) push(*it);
  return true;
}

void History::Clear() {
  ring_.clear();
  first_ = 0;
  count_ = 0;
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

// The advisory lock on a history file for a scope, as a mutex lock holds a
// mutex: taken, if it can be, when made, and given up once, at its end.
// Another kalk holds the lock only while it writes a line or a rewrite, so a
// longer wait means some other program holds it: an append then goes ahead
// without the lock, and a rewrite is left to a later start.
class HistoryFile::Lock {
 public:
  Lock() = default;
  explicit Lock(int fd) {
    for (int waited_ms = 0; waited_ms < 2000; ++waited_ms) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      timespec ms{0, 1000000};
      ::nanosleep(&ms, nullptr);
    }
  }
  ~Lock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  Lock(Lock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Lock& operator=(Lock&&) = delete;
  Lock(const Lock&) = delete;

  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  ///< the locked file; -1: nothing locked
};

bool HistoryFile::Open(const std::string& path, std::size_t limit, History* history) {
  Close();
  path_ = path;
  // Each round starts over with the file at `path`, when another process's
  // rewrite replaced the one loaded; that file is short, so one more round
  // is the rule.
  for (int round = 0; round < 8; ++round) {
    struct stat st;
    Descriptor fd = openHistory(path, &st);
    if (!fd.ok()) return false;
    History::LoadResult loaded;
    history->Clear();
    if (!history->LoadTail(static_cast<std::uint64_t>(st.st_size), readerOf(fd.get()), limit,
                           &loaded)) {
      return false;
    }
    fd_ = std::move(fd);
    if (!loaded.over_limit) return true;
    if (rewrite(limit, history, static_cast<std::uint64_t>(st.st_size)) == Rewrite::kDone) {
      return true;
    }
    fd_.reset();
  }
  return false;
}

// Under the lock, so that no line appended meanwhile is lost and no other
// start renames over this one.
HistoryFile::Rewrite HistoryFile::rewrite(std::size_t limit, History* history,
                                          std::uint64_t loaded_size) {
  Descriptor replaced;
  {
    Lock lock(fd_.get());
    if (!lock.locked()) return Rewrite::kDone;  // too long still; the next start tries again
    struct stat st, at_path;
    if (::fstat(fd_.get(), &st) != 0) return Rewrite::kDone;
    if (::stat(path_.c_str(), &at_path) != 0 || !sameFile(st, at_path)) return Rewrite::kReplaced;
    if (static_cast<std::uint64_t>(st.st_size) != loaded_size) {
      // Lines were appended since the load: load again, now that none can be.
      History::LoadResult loaded;
      history->Clear();
      if (!history->LoadTail(static_cast<std::uint64_t>(st.st_size), readerOf(fd_.get()), limit,
                             &loaded) ||
          !loaded.over_limit) {
        return Rewrite::kDone;
      }
    }
    // The copy goes next to the real file, so that the rename replaces the
    // target of a symbolic link, not the link.
    char* resolved = ::realpath(path_.c_str(), nullptr);
    if (resolved == nullptr) return Rewrite::kDone;
    const std::string real = resolved;
    std::free(resolved);
    std::string tmp;
    Descriptor fd = createTemporary(real, &tmp);
    if (!fd.ok()) return Rewrite::kDone;
    // The owner first: changing it may clear the mode's set-id bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
    }
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0 || !WriteAll(fd.get(), history->Text()) ||
        ::rename(tmp.c_str(), real.c_str()) != 0) {
      ::unlink(tmp.c_str());
      return Rewrite::kDone;
    }
    replaced = std::exchange(fd_, std::move(fd));
  }
  // Given up before the close, so that sessions that wait for the lock move
  // on to the new file at once.
  closeReplaced(std::move(replaced));
  return Rewrite::kDone;
}

void HistoryFile::closeReplaced(Descriptor fd) {
  WaitForReplaced();
  // The thread takes no signal: the handlers of the program expect them on
  // its own threads.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    closing_ = std::thread([replaced = std::move(fd)]() mutable { replaced.reset(); });
  } catch (const std::system_error&) {
    // No thread: the descriptor, still in the lambda that was not started,
    // is closed here.
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void HistoryFile::WaitForReplaced() {
  if (closing_.joinable()) closing_.join();
}

// Locks the file now at the path, moving to it first when another process
// replaced the open one. Nothing is locked when the lock cannot be had;
// fd_ is then still a file to write to.
HistoryFile::Lock HistoryFile::lockCurrent() {
  for (int round = 0; round < 8; ++round) {
    Descriptor moved_from;  // closed after its lock is given up
    Lock lock(fd_.get());
    if (!lock.locked()) return lock;
    struct stat st, at_path;
    if (::fstat(fd_.get(), &st) != 0 || ::stat(path_.c_str(), &at_path) != 0 ||
        sameFile(st, at_path)) {
      return lock;
    }
    struct stat fresh;
    Descriptor fd = openHistory(path_, &fresh);
    if (!fd.ok()) return lock;  // the old file is all there is
    moved_from = std::exchange(fd_, std::move(fd));
  }
  return Lock();
}

void HistoryFile::Append(std::string_view line) {
  if (!fd_.ok() || line.size() > History::kMaxEntry) return;
  pending_ += line;
  pending_ += '\n';
}

void HistoryFile::WritePending() {
  if (fd_.ok() && !pending_.empty()) {
    Lock lock = lockCurrent();
    struct stat st;
    const bool sized = ::fstat(fd_.get(), &st) == 0;
    char last = '\n';
    if (sized && st.st_size > 0 &&
        ReadAllAt(fd_.get(), static_cast<std::uint64_t>(st.st_size) - 1, &last, 1) &&
        last != '\n') {
      pending_.insert(0, 1, '\n');
    }
    if (!WriteAll(fd_.get(), pending_) && lock.locked() && sized) {
      // What was written of a line would be an entry of the next start.
      [[maybe_unused]] int ignored = ::ftruncate(fd_.get(), st.st_size);
    }
  }
  pending_.clear();
}

void HistoryFile::Close() {
  WaitForReplaced();
  if (!fd_.ok()) return;
  WritePending();
  fd_.reset();
}

}  // namespace lineedit
