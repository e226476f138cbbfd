// Starting kalk from a test: with pipes for its standard streams (the
// end-to-end cases and the fault tests), or on a pseudo-terminal of its own
// (the terminal tests), plus the files and directories such runs need.
// Every wait has a time limit, so that a hang fails a test instead of
// blocking the suite.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kalktest {

using Clock = std::chrono::steady_clock;

// ------------------------------------------------------------------ files

/// The whole file; *ok (when given) says whether it could be read.
inline std::string ReadFile(const std::string& path, bool* ok = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (ok != nullptr) *ok = static_cast<bool>(in);
  return text.str();
}

/// Writes `text` to `path`, creating the directories above it.
inline bool WriteFile(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

/// A fresh directory under the system's temporary directory, removed with
/// all it holds at the end of the scope; path() is empty when it could not
/// be made.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "kalk-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempDir() {
    if (path_.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    // The program may have left directories without write permission.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec))
      if (it->is_directory(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// ------------------------------------------------------- the environment

/// The environment of a run: TERM and HOME as given (unset when nullopt), a
/// fixed search path, and the sanitizer settings of this process (a
/// sanitizer build reads them; kalk itself never does).
inline std::vector<std::string> Environment(const std::optional<std::string>& term,
                                            const std::optional<std::string>& home) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  if (term) env.push_back("TERM=" + *term);
  if (home) env.push_back("HOME=" + *home);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

/// A time limit stretched by KALK_TEST_TIME_SCALE (a whole factor, for slow
/// builders and emulators); unset or not a number above 1, the limit itself.
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
  const char* text = std::getenv("KALK_TEST_TIME_SCALE");
  const long factor = text == nullptr ? 1 : std::strtol(text, nullptr, 10);
  return factor > 1 ? limit * factor : limit;
}

/// argv or envp for execve: pointers into `words`, then a null.
inline std::vector<char*> PointersTo(std::vector<std::string>& words) {
  std::vector<char*> p;
  for (std::string& w : words) p.push_back(w.data());
  p.push_back(nullptr);
  return p;
}

/// The CPU time a process has used so far, zero when it cannot be read.
inline std::chrono::milliseconds CpuTime(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return {};
  // After the name: the state, then ten more fields before utime and stime.
  std::istringstream fields(stat.substr(name_end + 1));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long user = 0, system = 0;
  fields >> user >> system;
  return std::chrono::milliseconds((user + system) * 1000 / ::sysconf(_SC_CLK_TCK));
}

// ------------------------------------------------------------------ pipes

/// What standard input is: a pipe fed `input`, a file holding it, the null
/// device, or a closed descriptor.
enum class Stdin { kPipe, kFile, kNull, kClosed };

struct PipedRun {
#ifdef KALK_BINARY
  std::string program = KALK_BINARY;
#else
  std::string program;
#endif
  std::vector<std::string> args{};    ///< after the program name
  std::optional<std::string> home{};  ///< nullopt: HOME is not set
  std::string cwd = "/";
  Stdin stdin_kind = Stdin::kPipe;
  std::string input{};            ///< fed through the pipe, which then closes, or the file
  bool endless_input = false;     ///< feed `input` over and over until the program stops reading
  bool input_stays_open = false;  ///< the pipe stays open after `input` until the program ends
  std::string stdout_file{};      ///< set: standard output is this file (as > file), not a pipe
  bool stdout_closed = false;     ///< standard output is closed, as >&- leaves it
  std::string stdin_path{};       ///< set: standard input is this path opened for reading (as <)
  rlim_t file_size_limit = RLIM_INFINITY;       ///< in bytes, as ulimit -f sets it
  rlim_t address_space_limit = RLIM_INFINITY;   ///< in bytes, as ulimit -v sets it
  std::size_t keep_output = std::string::npos;  ///< close stdout after this many bytes
  bool sigpipe_ignored = false;                 ///< start as from a parent that ignores SIGPIPE
  bool merge_stderr = false;                    ///< standard error shares the stdout pipe, as 2>&1
  int signal = 0;  ///< sent once the program has used this much CPU time:
  std::chrono::milliseconds signal_after_cpu{0};
  std::chrono::milliseconds timeout{10'000};  ///< then the program is killed
};

struct PipedResult {
  std::string out, err;
  int wait_status = 0;
  bool timed_out = false;
  std::string error;  ///< the run itself failed (pipe, fork, exec...)
  bool signalled = false;
  Clock::duration after_signal{};  ///< from the signal to the end of the program
};

namespace detail {
inline void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}
}  // namespace detail

/// Runs the program to its end. The input is fed while the outputs are read,
/// so neither side can block the other however much it writes.
inline PipedResult RunPiped(const PipedRun& run) {
  using detail::closeFd;
  PipedResult r;
  std::vector<std::string> args{"kalk"};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env = Environment("dumb", run.home);
  std::vector<char*> argv = PointersTo(args), envp = PointersTo(env);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, exec_err[2] = {-1, -1};
  if ((run.stdin_kind == Stdin::kPipe && ::pipe2(in, O_CLOEXEC) != 0) ||
      ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
      ::pipe2(exec_err, O_CLOEXEC) != 0) {
    r.error = std::string("pipe: ") + std::strerror(errno);
    for (int* p : {in, out, err, exec_err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
    return r;
  }
  int stdin_source =
      run.stdin_kind == Stdin::kNull ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  if (!run.stdin_path.empty()) stdin_source = ::open(run.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (run.stdin_kind == Stdin::kFile) {
    // Unlinked at once, so that no file the test looks at can be it.
    char path[] = "/tmp/kalk-test-stdin-XXXXXX";
    stdin_source = ::mkostemp(path, O_CLOEXEC);
    if (stdin_source >= 0) {
      ::unlink(path);
      if (::pwrite(stdin_source, run.input.data(), run.input.size(), 0) !=
          static_cast<ssize_t>(run.input.size()))
        closeFd(stdin_source);
    }
    if (stdin_source < 0) {
      r.error = std::string("stdin file: ") + std::strerror(errno);
      for (int* p : {in, out, err, exec_err}) {
        closeFd(p[0]);
        closeFd(p[1]);
      }
      return r;
    }
  }

  const char* out_file = run.stdout_file.empty() ? nullptr : run.stdout_file.c_str();
  const rlimit file_size{run.file_size_limit, run.file_size_limit};
  const rlimit address_space{run.address_space_limit, run.address_space_limit};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on. Everything is moved above 2
    // first, so that no dup2 below can overwrite a descriptor still needed.
    int child_in = in[0] >= 0 ? ::fcntl(in[0], F_DUPFD_CLOEXEC, 10) : -1;
    int child_source = stdin_source >= 0 ? ::fcntl(stdin_source, F_DUPFD_CLOEXEC, 10) : -1;
    int child_out_pipe = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
    int child_err = run.merge_stderr ? child_out_pipe : ::fcntl(err[1], F_DUPFD_CLOEXEC, 10);
    int child_out = out_file != nullptr
                        ? ::open(out_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                        : child_out_pipe;
    // SIG_IGN would survive execve; the program starts as from a shell
    // unless asked otherwise.
    ::signal(SIGPIPE, run.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    bool ok = child_out >= 0 && ::setrlimit(RLIMIT_FSIZE, &file_size) == 0 &&
              ::setrlimit(RLIMIT_AS, &address_space) == 0 && ::chdir(run.cwd.c_str()) == 0 &&
              ::dup2(child_out, 1) == 1 && ::dup2(child_err, 2) == 2;
    if (ok && run.stdin_kind == Stdin::kPipe) ok = ::dup2(child_in, 0) == 0;
    if (ok && child_source >= 0) ok = ::dup2(child_source, 0) == 0;
    if (ok && run.stdin_kind == Stdin::kClosed) ::close(0);
    if (ok && run.stdout_closed) ::close(1);
    if (ok) ::execve(run.program.c_str(), argv.data(), envp.data());
    int e = errno;
    [[maybe_unused]] ssize_t ignored = ::write(exec_err[1], &e, sizeof e);
    ::_exit(127);
  }
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  closeFd(exec_err[1]);
  if (stdin_source >= 0) ::close(stdin_source);
  if (run.merge_stderr) closeFd(err[0]);
  if (pid < 0) {
    r.error = std::string("fork: ") + std::strerror(errno);
    for (int* fd : {&in[1], &out[0], &err[0], &exec_err[0]}) closeFd(*fd);
    return r;
  }
  int exec_errno = 0;
  ssize_t got;
  do got = ::read(exec_err[0], &exec_errno, sizeof exec_errno);
  while (got < 0 && errno == EINTR);
  closeFd(exec_err[0]);
  if (got > 0) r.error = "cannot start " + run.program + ": " + std::strerror(exec_errno);

  const auto deadline = Clock::now() + Scaled(run.timeout);
  auto leftMs = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max<long>(0, left.count());
  };
  Clock::time_point signalled_at;
  int in_fd = in[1], out_fd = out[0], err_fd = err[0];
  int held_fd = -1;  // the input pipe, all written, open until the program ends
  for (int fd : {in_fd, out_fd, err_fd})
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  if (in_fd >= 0 && run.input.empty()) closeFd(in_fd);
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    for (int fd : {in_fd, out_fd, err_fd})
      if (fd >= 0) fds[n++] = {fd, static_cast<short>(fd == in_fd ? POLLOUT : POLLIN), 0};
    long timeout = leftMs();
    if (timeout == 0) {
      r.timed_out = true;
      break;
    }
    if (run.signal != 0 && !r.signalled) {
      if (CpuTime(pid) >= run.signal_after_cpu) {
        ::kill(pid, run.signal);
        r.signalled = true;
        signalled_at = Clock::now();
      }
      timeout = std::min<long>(timeout, 10);
    }
    if (::poll(fds, n, static_cast<int>(timeout)) < 0) {
      if (errno == EINTR) continue;
      r.error = std::string("poll: ") + std::strerror(errno);
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = ::write(in_fd, run.input.data() + written, run.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (written == run.input.size() && run.endless_input) written = 0;
        // EPIPE: the program stopped reading; the rest of the input is moot.
        if (w < 0 && errno != EAGAIN && errno != EINTR) {
          closeFd(in_fd);
        } else if (written == run.input.size()) {
          if (run.input_stays_open) std::swap(held_fd, in_fd);
          closeFd(in_fd);
        }
        continue;
      }
      const bool is_out = fds[i].fd == out_fd;
      int& fd = is_out ? out_fd : err_fd;
      std::string& sink = is_out ? r.out : r.err;
      std::size_t want = sizeof buf;
      if (is_out && run.keep_output != std::string::npos)
        want = std::min(want, run.keep_output - r.out.size());
      ssize_t got_bytes = want == 0 ? 0 : ::read(fd, buf, want);
      if (got_bytes > 0) sink.append(buf, static_cast<std::size_t>(got_bytes));
      if (got_bytes == 0 || (got_bytes < 0 && errno != EAGAIN && errno != EINTR) ||
          (is_out && r.out.size() == run.keep_output))
        closeFd(fd);
    }
  }
  for (int* fd : {&in_fd, &out_fd, &err_fd}) closeFd(*fd);

  // The outputs may close before the program ends.
  while (!r.timed_out) {
    pid_t done = ::waitpid(pid, &r.wait_status, WNOHANG);
    if (done == pid) {
      if (r.signalled) r.after_signal = Clock::now() - signalled_at;
      closeFd(held_fd);
      return r;
    }
    if (done < 0 && errno != EINTR) {
      r.error = std::string("waitpid: ") + std::strerror(errno);
      closeFd(held_fd);
      return r;
    }
    if (leftMs() == 0) r.timed_out = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &r.wait_status, 0) < 0 && errno == EINTR) {
  }
  closeFd(held_fd);
  return r;
}

// ------------------------------------------------------------ terminals

/// Whether two terminal modes are the same in every flag and control character.
inline bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

/// A program on a new 80x24 pseudo-terminal with a temporary HOME: the test
/// types on the master side and reads what the program shows. The test
/// keeps its own end of the slave open, so the terminal's mode outlives the
/// program and can be checked after it ended. Every wait is limited to ten
/// seconds (a sanitizer build is slow); a program still running at the end
/// is killed.
class TerminalFixture : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kWait{10};

  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  void WriteHomeFile(const std::string& name, const std::string& text) {
    WriteFile(home_ + "/" + name, text);
  }
  std::string History() { return ReadFile(home_ + "/.kalk-history"); }

#ifdef KALK_BINARY
  /// Starts kalk with `args`.
  void Start(std::vector<std::string> args = {}) { StartProgram(KALK_BINARY, std::move(args)); }
#endif

  void StartProgram(const std::string& program, std::vector<std::string> args) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(::tcgetattr(slave_, &initial_), 0);
    std::vector<std::string> env = Environment(term_, home_env_);
    env.push_back("PS1=$ ");  // for a shell started here
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    args.insert(args.begin(), program);
    std::vector<char*> argv = PointersTo(args), envp = PointersTo(env);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(master_);
      // The signals that dump core would leave their files behind.
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (::login_tty(slave_) != 0) ::_exit(127);
      if (!stdout_path_.empty()) {
        int fd = ::open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) != 1) ::_exit(127);
      }
      if (!stderr_path_.empty()) {
        int fd = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) != 2) ::_exit(127);
      }
      const rlimit fsize{file_size_limit_, file_size_limit_};
      if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) ::_exit(127);
      const rlimit address_space{address_space_limit_, address_space_limit_};
      if (::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }

  void Send(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  /// Sends `keys` in pieces, reading the output in between, so that a
  /// program that writes much while it reads cannot block the two of us.
  void SendReading(std::string_view keys) {
    const int flags = ::fcntl(master_, F_GETFL);
    ASSERT_EQ(::fcntl(master_, F_SETFL, flags | O_NONBLOCK), 0);
    const auto deadline = Clock::now() + 3 * Scaled(kWait);
    while (!keys.empty() && Clock::now() < deadline) {
      ssize_t n = ::write(master_, keys.data(), std::min<std::size_t>(keys.size(), 4096));
      if (n > 0) keys.remove_prefix(static_cast<std::size_t>(n));
      readSome(n > 0 ? 0 : 10);
    }
    ::fcntl(master_, F_SETFL, flags);
    EXPECT_TRUE(keys.empty()) << keys.size() << " bytes not taken";
  }

  /// Reads until `text` shows after what earlier calls consumed; consumes
  /// up to its end.
  bool Expect(const std::string& text) {
    const auto deadline = Clock::now() + Scaled(kWait);
    for (;;) {
      std::size_t at = output_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
        ADD_FAILURE() << "no " << ::testing::PrintToString(text) << " in "
                      << ::testing::PrintToString(output_.substr(consumed_));
        return false;
      }
    }
  }

  /// Output not consumed yet, after a short pause for more.
  std::string Rest() {
    while (readSome(100)) {
    }
    return output_.substr(consumed_);
  }

  /// Waits for the program to end: its exit status, or 128 plus the signal
  /// that ended it.
  int ExitStatus() {
    const auto deadline = Clock::now() + Scaled(kWait);
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        Rest();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      readSome(10);
    }
    ADD_FAILURE() << "the program did not end; output: " << ::testing::PrintToString(output_);
    return -1;
  }

  /// Whether the terminal is in the mode it had before the program started.
  bool ModeRestored() {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && SameMode(now, initial_);
  }

  TempDir dir_;
  std::string home_ = dir_.path();
  std::optional<std::string> home_env_ = home_;  ///< HOME for the program; nullopt: unset
  std::optional<std::string> term_ = "xterm";    ///< TERM for the program; nullopt: unset
  std::vector<std::string> extra_env_;           ///< more NAME=value settings
  std::string stdout_path_;  ///< set: the program's standard output goes to this file
  std::string stderr_path_;  ///< set: the program's standard error goes to this file
  rlim_t file_size_limit_ = RLIM_INFINITY;      ///< the program's ulimit -f, in bytes
  rlim_t address_space_limit_ = RLIM_INFINITY;  ///< the program's ulimit -v, in bytes
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
  std::string output_;
  std::size_t consumed_ = 0;

 private:
  bool readSome(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
};

}  // namespace kalktest
