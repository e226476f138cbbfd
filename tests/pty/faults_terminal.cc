// Faults at a terminal: the ways out of a run that the other terminal tests
// leave alone ("quit", a signal while a line is being evaluated), and key
// input that once broke the line editor. After every end the terminal must
// be back in the mode it had before kalk started.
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

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string promptOf(int depth) {
  return "kalk [" + std::to_string(depth) + "]\x1b[31m\xc2\xbb\x1b[0m ";
}

class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kalk-pty-faults-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    std::filesystem::remove_all(home_);
  }

  void WriteHomeFile(const std::string& name, const std::string& text) {
    std::ofstream(home_ + "/" + name, std::ios::binary) << text;
  }

  std::string History() {
    std::ifstream in(home_ + "/.kalk-history", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void Start(std::vector<std::string> args = {}) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    // Our own end of the slave keeps the terminal's mode readable after kalk ended.
    ASSERT_EQ(::tcgetattr(slave_, &initial_), 0);
    std::vector<std::string> env = {"TERM=xterm", "HOME=" + home_, "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    args.insert(args.begin(), KALK_BINARY);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::close(master_);
      // The signals that dump core would leave their files behind.
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (::login_tty(slave_) == 0) ::execve(argv[0], argv.data(), envp.data());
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
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!keys.empty() && std::chrono::steady_clock::now() < deadline) {
      ssize_t n = ::write(master_, keys.data(), std::min<std::size_t>(keys.size(), 4096));
      if (n > 0) keys.remove_prefix(static_cast<std::size_t>(n));
      readSome(n > 0 ? 0 : 10);
    }
    ::fcntl(master_, F_SETFL, flags);
    EXPECT_TRUE(keys.empty()) << keys.size() << " bytes not taken";
  }

  /// Reads until `text` shows after what earlier calls consumed, for up to
  /// ten seconds (a sanitizer build is slow); consumes up to its end.
  bool Expect(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      std::size_t at = output_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
        ADD_FAILURE() << "no " << ::testing::PrintToString(text) << " in "
                      << ::testing::PrintToString(output_.substr(consumed_));
        return false;
      }
    }
  }

  /// Waits up to ten seconds for kalk to end: its exit status, or 128 plus
  /// the signal that ended it.
  int ExitStatus() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (readSome(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      readSome(10);
    }
    ADD_FAILURE() << "kalk did not end; output: " << ::testing::PrintToString(output_);
    return -1;
  }

  bool ModeRestored() {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && now.c_iflag == initial_.c_iflag &&
           now.c_oflag == initial_.c_oflag && now.c_cflag == initial_.c_cflag &&
           now.c_lflag == initial_.c_lflag && std::memcmp(now.c_cc, initial_.c_cc, sizeof now.c_cc) == 0;
  }

  std::string home_;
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

class FaultsTerminal : public TerminalRun {};

TEST_F(FaultsTerminal, QuitEndsAtOnceWithTheModeRestored) {
  Start({"+"});
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("4 5\r");
  ASSERT_TRUE(Expect(promptOf(2)));
  Send("1 quit 2\r");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
  // Neither the rest of the line nor the operator argument ran.
  EXPECT_EQ(output_.find("= ", consumed_), std::string::npos) << output_.substr(consumed_);
  EXPECT_EQ(History(), "4 5\n1 quit 2\n");
}

// A script function that never returns and says when it has begun. The
// signal stops the call (it used to wait for the call to end, which a
// function like this one never does): the call fails with the stack as it
// was, the next read ends the input at once, and the operator argument
// still runs. Sent by kill or typed as Control-C, which the terminal turns
// into SIGINT while a line is being evaluated.
class FaultsTerminalSignal : public TerminalRun, public ::testing::WithParamInterface<int> {};

TEST_P(FaultsTerminalSignal, DuringAScriptFunctionStopsItAndEndsTheLoop) {
  WriteHomeFile(".kalk.lua",
                "function spin(x)\n"
                "  print('busy')\n"
                "  while true do end\n"
                "end\n"
                "function init() register('spin', 1, 'never returns') end\n");
  Start({"+"});
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("10 20 spin\r");
  ASSERT_TRUE(Expect("busy"));
  if (GetParam() == 0) {
    Send("\x03");
  } else {
    ::kill(pid_, GetParam());
  }
  EXPECT_TRUE(Expect("interrupted\r\nstack traceback:\r\n"));
  // The batch addition of 10 and 20, which the failed call left alone.
  EXPECT_TRUE(Expect("= 30\r\n"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
  EXPECT_EQ(output_.find("exit", consumed_), std::string::npos);
  EXPECT_EQ(output_.find(promptOf(2)), std::string::npos) << "no prompt after the line";
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultsTerminalSignal, ::testing::Values(SIGTERM, SIGINT, 0),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(p.param == SIGTERM  ? "SIGTERM"
                                              : p.param == SIGINT ? "SIGINT"
                                                                  : "ControlC");
                         });

// At the prompt, with the terminal raw, every signal that ends the process
// by default still ends it, with the terminal's mode put back first.
class FaultsTerminalEnding : public TerminalRun, public ::testing::WithParamInterface<int> {};

TEST_P(FaultsTerminalEnding, RestoresTheTerminalAndEndsByTheSignal) {
  Start({"+"});
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("1 2");
  ASSERT_TRUE(Expect("1 2"));
  ::kill(pid_, GetParam());
  EXPECT_EQ(ExitStatus(), 128 + GetParam());
  EXPECT_TRUE(ModeRestored());
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultsTerminalEnding,
                         ::testing::Values(SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                                           SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGIO,
                                           SIGRTMIN + 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                           const char* name = sigabbrev_np(p.param);
                           return name != nullptr ? std::string(name)
                                                  : "SIG" + std::to_string(p.param);
                         });

// Stopped from outside and continued after a shell set the terminal back to
// its normal mode: the editor takes raw mode again and redraws the line.
TEST_F(FaultsTerminal, ContinuedAfterAStopFromOutside) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("2 3 +");
  ASSERT_TRUE(Expect("2 3 +"));
  ::kill(pid_, SIGSTOP);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &initial_), 0);
  ::kill(pid_, SIGCONT);
  EXPECT_TRUE(Expect(promptOf(0) + "2 3 +"));
  termios now{};
  ASSERT_EQ(::tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u) << "not raw again";
  Send(" 4 *\r");
  EXPECT_TRUE(Expect("= 20"));
  ASSERT_TRUE(Expect(promptOf(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// An escape sequence with a long run of digits after its ";" is a key of no
// use, not a number to overflow.
TEST_F(FaultsTerminal, EscapeSequenceWithEndlessDigits) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("1 2 \x1b[1;99999999999999999999C\x1b[99999999999999999999;5~+\r");
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(promptOf(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// A pasted run of Escape bytes once overflowed the stack after some 274,000
// of them, ending kalk with the terminal raw. The run is one Meta prefix:
// with "b" it makes Meta-B, and the line typed after it works.
TEST_F(FaultsTerminal, LongRunOfEscapeBytes) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send(std::string(300000, '\x1b') + "b1 2 +\r");
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(promptOf(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// A history entry with escape sequences in it, recalled by Up and found by
// Control-R, reaches the screen in caret notation and never as the bytes
// the terminal would obey (here: set the window title, hide the text). The
// line keeps its bytes: edited and accepted, it is stored as it was.
TEST_F(FaultsTerminal, RecalledControlCharactersAreShownNotObeyed) {
  const std::string entry = "1 2 + \x1b]2;PWNED\x07 \x1b[8m \u009b8m";
  const std::string shown = "1 2 + ^[]2;PWNED^G ^[[8m ^[[8m";
  WriteHomeFile(".kalk-history", entry + "\n");
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("\x1b[A");
  EXPECT_TRUE(Expect(shown));
  Send("\x07\x12PWN");  // Control-G, then Control-R
  EXPECT_TRUE(Expect(promptOf(0) + shown));
  EXPECT_TRUE(Expect("bck-i-search: PWN"));
  // Leaves the search, Control-A, and "5 " in front.
  Send(std::string("\x01") + "5 \r");
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(promptOf(2)));
  EXPECT_EQ(output_.find("\x1b]"), std::string::npos);
  EXPECT_EQ(output_.find("\x1b[8m"), std::string::npos);
  EXPECT_EQ(output_.find("\xc2\x9b"), std::string::npos);
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(History(), entry + "\n5 " + entry + "\n");
}

// A paste is drawn as it comes, each piece added at the end of the line:
// the output grows with the input, not with its square (a 1 MB paste once
// made 123 MB of output, each read drawing the whole line anew).
TEST_F(FaultsTerminal, PasteOutputGrowsWithTheInput) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  std::string paste;
  for (int i = 0; i < 100000; ++i) paste += "1 ";
  const std::size_t before = output_.size();
  SendReading(paste + "\r");
  ASSERT_TRUE(Expect(promptOf(100000)));
  EXPECT_LT(output_.size() - before, 3 * paste.size());
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
}

// Lone bytes that an insertion joins into one valid character: the cursor
// goes past the joined character, so Backspace takes all of it. E2 and 82
// are typed, Control-B goes back between them, AC completes E2 AC 82.
TEST_F(FaultsTerminal, BytesJoinedIntoOneCharacterAreDeletedAsOne) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("\xe2\x82\x02\xac\x7f" "1 2 +\r");
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(promptOf(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(History(), "1 2 +\n");
}

}  // namespace
