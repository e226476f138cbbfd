// Faults at a terminal: the ways out of a run that the other terminal tests
// leave alone ("quit", a signal while a line is being evaluated), key input
// that once broke the line editor, and history files that are not ordinary,
// well-formed files (only a terminal session uses the history file). After
// every end the terminal must be back in the mode it had before kalk started.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/kalk_process.h"

namespace {

using namespace std::chrono_literals;

std::string promptOf(int depth) {
  return "kalk [" + std::to_string(depth) + "]\x1b[31m\xc2\xbb\x1b[0m ";
}

class TerminalRun : public kalktest::TerminalFixture {
 protected:
  /// Types "1 2 +", "3 4 +" and Control-D into `kalk +`: the session that
  /// every history fault must get through unharmed.
  void TypeTwoSums() {
    ASSERT_TRUE(Expect(promptOf(0)));
    Send("1 2 +\r");
    ASSERT_TRUE(Expect("= 3\r\n"));
    ASSERT_TRUE(Expect(promptOf(1)));
    Send("3 4 +\r");
    ASSERT_TRUE(Expect("= 7\r\n"));
    ASSERT_TRUE(Expect(promptOf(2)));
    Send("\x04");
    EXPECT_TRUE(Expect("= 10\r\n"));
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
  // 0x9B alone is no UTF-8, but an 8-bit terminal takes it for CSI.
  const std::string entry =
      "1 2 + \x1b]2;PWNED\x07 \x1b[8m \u009b8m \x9b"
      "8m";
  const std::string shown = "1 2 + ^[]2;PWNED^G ^[[8m ^[[8m \\x9b8m";
  WriteHomeFile(".kalk-history", entry + "\n");
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send("\x1b[A");
  EXPECT_TRUE(Expect(shown));
  // Control-G, then Control-R: the line found is the one shown, so only the
  // search line is drawn below it.
  Send("\x07\x12PWN");
  EXPECT_TRUE(Expect("bck-i-search: PWN"));
  // Leaves the search, Control-A, and "5 " in front.
  Send(std::string("\x01") + "5 \r");
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(promptOf(2)));
  EXPECT_EQ(output_.find("\x1b]"), std::string::npos);
  EXPECT_EQ(output_.find("\x1b[8m"), std::string::npos);
  EXPECT_EQ(output_.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(output_.find('\x9b'), std::string::npos);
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

// A paste into the middle of a line is drawn from the cursor on, not as the
// whole line each time (which made 100 KB pasted in pieces of 500 bytes write
// some 10 MB). Each piece ends in a number of its own; the test waits for it
// drawn before the rest of the line, so every piece is one drawing at least.
TEST_F(FaultsTerminal, PasteIntoTheMiddleDrawsFromTheCursorOn) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  const std::string tail(1000, 'Z');
  Send("1 " + tail);
  ASSERT_TRUE(Expect(tail));
  Send("\x01\x06\x06");  // Home, then past "1 "
  const std::size_t before = output_.size();
  std::size_t pasted = 0;
  for (int piece = 0; pasted < 100000; ++piece) {
    const std::string mark = "<" + std::to_string(piece) + ">";
    const std::string text = std::string(500 - mark.size(), 'x') + mark;
    Send(text);
    ASSERT_TRUE(Expect(mark + "ZZZZ"));
    pasted += text.size();
  }
  EXPECT_LT(output_.size() - before, 5'000'000u);
  Send("\x03");  // Control-C: the line is not evaluated
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// Lone bytes that an insertion joins into one valid character: the cursor
// goes past the joined character, so Backspace takes all of it. E2 and 82
// are typed, Control-B goes back between them, AC completes E2 AC 82.
TEST_F(FaultsTerminal, BytesJoinedIntoOneCharacterAreDeletedAsOne) {
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  Send(
      "\xe2\x82\x02\xac\x7f"
      "1 2 +\r");
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(promptOf(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(History(), "1 2 +\n");
}

// ------------------------------------------------ history files that fail

// Lines typed into a history file of a given text: loading trims entries
// and ignores an unended last line, a repeat of the newest entry is not
// stored, and a missing line feed is added before the first new line.
// (Piped lines used to show this in tests/e2e/cases/faults_history.case.)
struct TypedHistory {
  const char* name;
  std::string before;
  std::vector<std::string> typed;
  std::string after;
};

class FaultsTypedHistory : public TerminalRun,
                           public ::testing::WithParamInterface<TypedHistory> {};

TEST_P(FaultsTypedHistory, AppendsAsTyped) {
  const TypedHistory& c = GetParam();
  WriteHomeFile(".kalk-history", c.before);
  Start();
  ASSERT_TRUE(Expect(promptOf(0)));
  // Every line leaves one value more on the stack.
  for (std::size_t i = 0; i < c.typed.size(); ++i) {
    Send(c.typed[i] + "\r");
    ASSERT_TRUE(Expect(promptOf(static_cast<int>(i) + 1)));
  }
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(History(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FaultsTypedHistory,
    ::testing::Values(
        TypedHistory{"unended_last_line", "1 1 +\n2 2 +", {"3 3 +"}, "1 1 +\n2 2 +\n3 3 +\n"},
        // The unended line is no entry, so typing it again stores it.
        TypedHistory{
            "unended_last_line_typed_again", "1 1 +\n2 2 +", {"2 2 +"}, "1 1 +\n2 2 +\n2 2 +\n"},
        TypedHistory{"one_unended_line", "7", {"8 9 +", "4 5 +"}, "7\n8 9 +\n4 5 +\n"},
        TypedHistory{"nul_bytes_and_invalid_utf8_kept",
                     std::string("\0\xff 1\0\n\xe2\x82\n", 9),
                     {"1 2 +"},
                     std::string("\0\xff 1\0\n\xe2\x82\n1 2 +\n", 15)},
        TypedHistory{"repeat_of_the_trimmed_newest_entry", "  5 6 +  \n", {"5 6 +"}, "  5 6 +  \n"},
        TypedHistory{"trailing_blanks_differ", "5 6 +\n", {"5 6 +  "}, "5 6 +\n5 6 +  \n"}),
    [](const ::testing::TestParamInfo<TypedHistory>& p) { return std::string(p.param.name); });

struct BadHistory {
  const char* name;
  /// Puts something at `path` in place of a history file; false to skip.
  bool (*make)(const std::string& path, std::string* why);
};

bool linkTo(const char* target, const std::string& path, std::string* why) {
  if (::access(target, F_OK) != 0) {
    *why = std::string(target) + " is missing";
    return false;
  }
  return ::symlink(target, path.c_str()) == 0;
}

bool writeFile(const std::string& path, const std::string& text, mode_t mode) {
  kalktest::WriteFile(path, text);
  return ::chmod(path.c_str(), mode) == 0;
}

const BadHistory kBadHistories[] = {
    // Reads give endless NUL bytes, writes fail with ENOSPC.
    {"link_to_dev_full",
     [](const std::string& p, std::string* why) { return linkTo("/dev/full", p, why); }},
    // Reads give endless NUL bytes.
    {"link_to_dev_zero",
     [](const std::string& p, std::string* why) { return linkTo("/dev/zero", p, why); }},
    // Opening for reading and writing works; a read would wait for ever.
    {"fifo", [](const std::string& p, std::string*) { return ::mkfifo(p.c_str(), 0600) == 0; }},
    // Unreadable. Root reads whatever the mode says, so for root the file
    // is one whose reads fail: the memory of the process itself.
    {"unreadable",
     [](const std::string& p, std::string* why) {
       return ::geteuid() == 0 ? linkTo("/proc/self/mem", p, why) : writeFile(p, "1 1 +\n", 0200);
     }},
    // Unwritable. For root: a file of the kernel that opens for writing but
    // refuses every write.
    {"unwritable",
     [](const std::string& p, std::string* why) {
       return ::geteuid() == 0 ? linkTo("/proc/version", p, why) : writeFile(p, "1 1 +\n", 0400);
     }},
    // A file that not even root may open for writing.
    {"read_only_system_file",
     [](const std::string& p, std::string* why) {
       return linkTo("/sys/devices/system/cpu/online", p, why);
     }},
    // Neither opened nor replaced.
    {"directory", [](const std::string& p, std::string*) { return ::mkdir(p.c_str(), 0700) == 0; }},
};

class FaultsHistoryFile : public TerminalRun, public ::testing::WithParamInterface<BadHistory> {};

// (This ran on piped input before piped lines kept out of the history.)
TEST_P(FaultsHistoryFile, CalculationGoesOnSilently) {
  const std::string path = home_ + "/.kalk-history";
  std::string why;
  if (!GetParam().make(path, &why)) GTEST_SKIP() << why;
  struct stat before;
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);
  Start({"+"});
  TypeTwoSums();
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
  // Left in place as it was.
  struct stat after;
  ASSERT_EQ(::lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  if (S_ISREG(before.st_mode)) {
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(History(), "1 1 +\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultsHistoryFile, ::testing::ValuesIn(kBadHistories),
                         [](const ::testing::TestParamInfo<BadHistory>& p) {
                           return std::string(p.param.name);
                         });

// A file of more than 500 lines is rewritten at the start through a
// temporary file. It once had the fixed name ".tmp", and a directory there
// blocked the rewrite; now the name is the process's own, and whatever lies
// at the old name stays as it is.
class FaultsHistoryRewrite : public TerminalRun, public ::testing::WithParamInterface<bool> {};

TEST_P(FaultsHistoryRewrite, ADirectoryAtTheOldTemporaryNameIsLeftAlone) {
  const bool in_the_way = GetParam();
  std::string old_text, kept;
  for (int i = 1; i <= 600; ++i) {
    old_text += std::to_string(i) + " 1 +\n";
    if (i > 100) kept += std::to_string(i) + " 1 +\n";
  }
  WriteHomeFile(".kalk-history", old_text);
  const std::string tmp = home_ + "/.kalk-history.tmp";
  if (in_the_way) {
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  }
  Start({"+"});
  TypeTwoSums();
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(History(), kept + "1 2 +\n3 4 +\n");
  struct stat st;
  EXPECT_EQ(::stat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode), in_the_way);
}

INSTANTIATE_TEST_SUITE_P(OldTemporaryName, FaultsHistoryRewrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "a_directory_in_the_way"
                                                      : "nothing_in_the_way");
                         });

// Unset or empty, HOME puts the history file at /.kalk-history. That one
// file is shared by every work tree and every run of this test (as root it
// is written), so a lock held for the whole test keeps two runs from finding
// each other's lines or removing the file under each other, and the file is
// left as it was found: removed if it was not there, its bytes put back if it
// was. Both variants run in this one test for the same reason.
TEST_F(FaultsTerminal, HomeUnsetOrEmptyKeepsTheHistoryInTheRootDirectory) {
  const char* root_history = "/.kalk-history";
  struct Restore {
    int lock;
    std::optional<std::string> before;
    const char* path;
    ~Restore() {
      if (before) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << *before;
      } else {
        ::unlink(path);
      }
      ::close(lock);
    }
  };
  // Read-only, so that a lock file another user created serves too.
  const int lock = ::open("/tmp/kalk-test-root-history.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  bool existed = false;
  std::string before = kalktest::ReadFile(root_history, &existed);
  const Restore restore{lock, existed ? std::optional(before) : std::nullopt, root_history};
  const bool root_writable = ::access("/", W_OK) == 0;
  struct Variant {
    const char* name;
    std::optional<std::string> home;
    const char* line;
    const char* result;
  } variants[] = {{"unset", std::nullopt, "0.5 0.25 +", "= 0.75\r\n"},
                  {"empty", "", "0.5 0.125 +", "= 0.625\r\n"}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    home_env_ = v.home;
    Start();
    ASSERT_TRUE(Expect(promptOf(0)));
    Send(std::string(v.line) + "\r");
    EXPECT_TRUE(Expect(v.result));
    ASSERT_TRUE(Expect(promptOf(1)));
    Send("\x04");
    EXPECT_EQ(ExitStatus(), 0);
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
    if (root_writable) {
      // Under the lock no other run appends, so this run's line is the last.
      EXPECT_TRUE(kalktest::ReadFile(root_history).ends_with(std::string(v.line) + "\n"))
          << "the line does not end " << root_history;
    }
  }
}

}  // namespace
