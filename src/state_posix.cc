#include "state_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "escape.h"

namespace kalk {
namespace {

std::string shown(const std::string& path) { return text::Shown(path, text::kMessageMax); }

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISLNK(mode)) return "is a symbolic link";
  return "is no regular file";
}

// A file left alone: the session starts empty and the next save fails or
// replaces it as rename does.
std::string notRead(const std::string& path, const std::string& why) {
  return "error: the state file " + shown(path) + " " + why +
         ": not read, the session starts empty";
}

// A file that is there but no state: kept aside, for its owner to look at,
// rather than overwritten when this session ends.
std::string keptAside(const std::string& path, const std::string& why) {
  const std::string bad = path + ".bad";
  if (rename(path.c_str(), bad.c_str()) != 0) {
    return "error: the state file " + shown(path) + " " + why +
           ", and cannot be moved aside: " + std::strerror(errno) + "; the session starts empty";
  }
  return "error: the state file " + shown(path) + " " + why + ": kept as " + shown(bad) +
         ", the session starts empty";
}

// Reads the whole of an open regular file of `size` bytes.
bool readAll(int fd, std::size_t size, std::string* text) {
  text->resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, text->data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text->resize(done);
  // A file that grew since fstat is read up to the size it had then: the
  // parse finds it cut short.
  return true;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the directories of `path` that are missing, each with mode 700.
bool makeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

LoadStatus LoadStateFile(const std::string& path, SessionState* state, std::string* message) {
  *state = SessionState();
  // O_NOFOLLOW: a link could point at any file of the user's; O_NONBLOCK:
  // opening a FIFO would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) return LoadStatus::kAbsent;
    struct stat st;
    if (e == ELOOP && lstat(path.c_str(), &st) == 0) {
      *message = notRead(path, kindOf(st.st_mode));
      return LoadStatus::kRefused;
    }
    if (e == ENOTDIR) {
      *message = notRead(path, std::string("cannot be opened: ") + std::strerror(e));
      return LoadStatus::kRefused;
    }
    *message = keptAside(path, std::string("cannot be read: ") + std::strerror(e));
    return LoadStatus::kRefused;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    *message = notRead(path, std::string("cannot be read: ") + std::strerror(e));
    return LoadStatus::kRefused;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *message = notRead(path, kindOf(st.st_mode));
    return LoadStatus::kRefused;
  }
  if (static_cast<unsigned long long>(st.st_size) > kStateMaxBytes) {
    close(fd);
    *message = keptAside(path, "is too large to be one");
    return LoadStatus::kRefused;
  }
  std::string text;
  const bool read_ok = readAll(fd, static_cast<std::size_t>(st.st_size), &text);
  const int read_errno = errno;
  close(fd);
  if (!read_ok) {
    *message = keptAside(path, std::string("cannot be read: ") + std::strerror(read_errno));
    return LoadStatus::kRefused;
  }
  std::string detail;
  switch (ParseState(text, state, &detail)) {
    case StateProblem::kNone: return LoadStatus::kLoaded;
    case StateProblem::kForeign: *message = keptAside(path, "is no state file of kalk"); break;
    case StateProblem::kNewer: *message = keptAside(path, "was " + detail); break;
    case StateProblem::kDamaged: *message = keptAside(path, "is damaged (" + detail + ")"); break;
  }
  return LoadStatus::kRefused;
}

bool SaveStateFile(const std::string& path, const SessionState& state, std::string* message) {
  auto fail = [&](int e) {
    *message = "error: cannot save the state to " + shown(path) + ": " + std::strerror(e);
    return false;
  };
  if (!makeParents(path)) return fail(errno);
  std::string temp = path + ".XXXXXX";
  // mkstemp creates the file with mode 600, and only if it is new.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const std::string text = FormatState(state);
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  int e = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return fail(e);
  }
  return true;
}

}  // namespace kalk
