// Fault cases that a case file cannot state: inputs of 100 MB, an output
// pipe closed after one byte, failure messages in merged output, a script
// function that never returns, piped data cut short by a signal, memory
// that runs out, a FIFO as the configuration
// script, and HOME naming a file. Each run has a time limit; a hang fails the test. (History files
// that fail are a terminal's concern, since piped input keeps out of the history:
// tests/pty/faults_terminal.cc.)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/kalk_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using kalktest::ReadFile;
using kalktest::TempDir;
using kalktest::WriteFile;
using Launch = kalktest::PipedRun;
using Outcome = kalktest::PipedResult;

// The sanitizer build is several times slower on 100 MB.
constexpr std::chrono::seconds kTimeout{120};

// A write to a program that has ended must fail with EPIPE here, not kill us.
[[maybe_unused]] const bool kIgnoreSigpipe = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::string Describe(const Outcome& r) {
  if (r.timed_out) return "no end within the time limit";
  if (WIFEXITED(r.wait_status)) return "exit status " + std::to_string(WEXITSTATUS(r.wait_status));
  if (WIFSIGNALED(r.wait_status))
    return std::string("signal ") + strsignal(WTERMSIG(r.wait_status));
  return "wait status " + std::to_string(r.wait_status);
}

bool ExitedWith(const Outcome& r, int status) {
  return !r.timed_out && WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == status;
}

Launch withTimeLimit(Launch launch) {
  launch.timeout = kTimeout;
  return launch;
}

// One run of kalk on a thread of its own, so that several runs can go on
// side by side.
class KalkRun {
 public:
  explicit KalkRun(Launch launch)
      : launch_(withTimeLimit(std::move(launch))),
        thread_([this] { result_ = kalktest::RunPiped(launch_); }) {}
  ~KalkRun() {
    if (thread_.joinable()) thread_.join();
  }
  KalkRun(const KalkRun&) = delete;
  KalkRun& operator=(const KalkRun&) = delete;

  const Outcome& Wait() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  Launch launch_;
  Outcome result_;
  std::thread thread_;
};

Outcome RunOnce(Launch launch) { return kalktest::RunPiped(withTimeLimit(std::move(launch))); }

// ------------------------------------------------------------ 100 MB lines

constexpr std::size_t kHundredMegabytes = 100 * 1000 * 1000;

struct BigLine {
  const char* name;
  std::string head, fill_char, tail;  ///< the line: head, fill to 100 MB, tail
  const char* out;
  std::string err = "";  ///< a failure message makes the run fail too
};

std::string repeat(const std::string& text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

class FaultsBigLine : public testing::TestWithParam<BigLine> {};

// Far longer than a history entry may be, and piped: evaluated, and kept
// out of the history. (It used to be stored whole, and every later start
// read it again.)
TEST_P(FaultsBigLine, IsEvaluatedWholeButNotStored) {
  const BigLine& c = GetParam();
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  WriteFile(home / ".kalk-history", "typed\n");
  std::string input = c.head;
  input.append(kHundredMegabytes - c.head.size() - c.tail.size(), c.fill_char[0]);
  input += c.tail + "\n";
  const Outcome r = RunOnce({.args = {}, .home = home.path(), .cwd = home.path(), .input = input});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, !c.err.empty() ? 1 : 0)) << Describe(r);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(ReadFile(home / ".kalk-history"), "typed\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FaultsBigLine,
    testing::Values(
        BigLine{"blanks_between_two_numbers", "1", " ", " 2 +", "3\n"},
        // Far too large for a double: no number, so the operator sees one
        // value. (The message went to standard output before failures were
        // reported on standard error.) The message shows the token's start.
        BigLine{"a_token_of_digits", "7", "9", " 1 +", "1\n",
                "line 1: 7" + std::string(59, '9') + "...: unknown command or operator!\n"},
        // So small that it becomes zero: a number.
        BigLine{"a_fraction_that_underflows", "0.", "0", "1 5 +", "5\n"},
        BigLine{"a_token_of_control_bytes", "1 2 + ", "\x01", " 3 +", "3\n6\n",
                "line 1: " + repeat("\\x01", 60) + "...: unknown command or operator!\n"}),
    [](const testing::TestParamInfo<BigLine>& p) { return std::string(p.param.name); });

// ---------------------------------------------------- closed output pipe

struct ClosedOutput {
  const char* name;
  bool one_shot;
  bool sigpipe_ignored;
};

class FaultsClosedOutput : public testing::TestWithParam<ClosedOutput> {};

// As in `yes '1 2 +' | kalk | head -c1`: the reader goes away after one
// byte while much more output is due. The run ends soon: by SIGPIPE, or,
// when SIGPIPE is ignored, with status 1 and the reason on standard error.
// Piped input never ends here, so a run that went on reading would never
// end. (With SIGPIPE ignored the run used to end with status 0 and no word,
// and only because its input ended.)
TEST_P(FaultsClosedOutput, EndsSoon) {
  const ClosedOutput& c = GetParam();
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  Launch launch{.args = {},
                .home = home.path(),
                .cwd = home.path(),
                .input = {},
                .keep_output = 1,
                .sigpipe_ignored = c.sigpipe_ignored};
  if (c.one_shot) {
    launch.args.push_back("1");
    for (int i = 0; i < 50000; ++i) {
      launch.args.push_back("1");
      launch.args.push_back("+");
    }
  } else {
    launch.input = "1 2 +\n";
    launch.endless_input = true;
  }
  const auto start = Clock::now();
  const Outcome r = RunOnce(launch);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, c.one_shot ? "2" : "3");
  if (c.sigpipe_ignored) {
    EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
    EXPECT_EQ(r.err, "error: cannot write the output: Broken pipe\n");
  } else {
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(WIFSIGNALED(r.wait_status) && WTERMSIG(r.wait_status) == SIGPIPE) << Describe(r);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultsClosedOutput,
                         testing::Values(ClosedOutput{"loop", false, false},
                                         ClosedOutput{"loop_sigpipe_ignored", false, true},
                                         ClosedOutput{"one_shot", true, false},
                                         ClosedOutput{"one_shot_sigpipe_ignored", true, true}),
                         [](const testing::TestParamInfo<ClosedOutput>& p) {
                           return std::string(p.param.name);
                         });

// --------------------------------------------- output that cannot be written

enum class Feed { kEnds, kEndless, kStaysOpen };

struct UnwritableOutput {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  Feed feed;
  const char* file;   ///< standard output
  rlim_t size_limit;  ///< of the files kalk writes
  const char* err;
};

void PrintTo(const UnwritableOutput& c, std::ostream* os) { *os << c.name; }

class FaultsUnwritableOutput : public testing::TestWithParam<UnwritableOutput> {};

// A full device or a file size limit: the result is lost, so the run fails
// with the reason on standard error; piped input is not read on. (Such runs
// used to end with status 0.)
TEST_P(FaultsUnwritableOutput, FailsTheRunWithTheReason) {
  const UnwritableOutput& c = GetParam();
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  const std::string file = std::string(c.file).starts_with("/") ? c.file : home / c.file;
  const Outcome r = RunOnce({.args = c.args,
                             .home = home.path(),
                             .cwd = home.path(),
                             .input = c.input,
                             .endless_input = c.feed == Feed::kEndless,
                             .input_stays_open = c.feed == Feed::kStaysOpen,
                             .stdout_file = file,
                             .file_size_limit = c.size_limit});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
  EXPECT_EQ(r.err, c.err);
  if (c.size_limit != RLIM_INFINITY) {
    // What was written is whole results, up to the limit.
    const std::string text = ReadFile(file);
    EXPECT_LE(text.size(), c.size_limit);
    EXPECT_FALSE(text.empty());
    for (std::size_t i = 0; i < text.size(); i += 2)
      ASSERT_EQ(text.substr(i, 2), "3\n") << "at byte " << i;
  }
}

constexpr const char kNoSpace[] = "error: cannot write the output: No space left on device\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultsUnwritableOutput,
    testing::Values(
        UnwritableOutput{"one_shot_to_dev_full",
                         {"2", "3", "+"},
                         "",
                         Feed::kEnds,
                         "/dev/full",
                         RLIM_INFINITY,
                         kNoSpace},
        UnwritableOutput{"piped_to_dev_full",
                         {"+"},
                         "1 2 3\n",
                         Feed::kEnds,
                         "/dev/full",
                         RLIM_INFINITY,
                         kNoSpace},
        // The buffer fills up and its write fails, long before the input would end.
        UnwritableOutput{"endless_pipe_to_dev_full",
                         {},
                         "1 2 +\n",
                         Feed::kEndless,
                         "/dev/full",
                         RLIM_INFINITY,
                         kNoSpace},
        // The flush before waiting for more input fails: no more is waited for.
        UnwritableOutput{"waiting_pipe_to_dev_full",
                         {},
                         "2 3 +\n",
                         Feed::kStaysOpen,
                         "/dev/full",
                         RLIM_INFINITY,
                         kNoSpace},
        UnwritableOutput{
            "version_to_dev_full", {"-v"}, "", Feed::kEnds, "/dev/full", RLIM_INFINITY, kNoSpace},
        // The buffer fills up midway and its write fails at the limit.
        UnwritableOutput{"endless_pipe_past_a_file_size_limit",
                         {},
                         "1 2 +\n",
                         Feed::kEndless,
                         "out",
                         10000,
                         "error: cannot write the output: File too large\n"}),
    [](const testing::TestParamInfo<UnwritableOutput>& p) { return std::string(p.param.name); });

// ------------------------------------- unreadable input, output closed at start

// A directory as standard input (kalk + < /): the read fails, which is no
// end of input, so the run fails with the reason and the operator argument
// gives no result for input that was never read. (It used to end with
// status 0, as if the input were empty.)
TEST(FaultsUnreadableInput, FailsTheRunAndEvaluatesNothingMore) {
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"+"}, {}}) {
    const Outcome r =
        RunOnce({.args = args, .home = home.path(), .cwd = home.path(), .stdin_path = home.path()});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: cannot read the input: Is a directory\n");
  }
}

struct ClosedAtStart {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  const char* err;
};

void PrintTo(const ClosedAtStart& c, std::ostream* os) { *os << c.name; }

class FaultsStdoutClosedAtStart : public testing::TestWithParam<ClosedAtStart> {};

// As kalk 2 3 + >&- runs: the first output fails as a write to a closed
// descriptor does, and the run says so; a run that prints nothing loses
// nothing. (The result used to be lost with status 0.)
TEST_P(FaultsStdoutClosedAtStart, TheFirstOutputFails) {
  const ClosedAtStart& c = GetParam();
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  const Outcome r = RunOnce({.args = c.args,
                             .home = home.path(),
                             .cwd = home.path(),
                             .input = c.input,
                             .stdout_closed = true});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, c.status)) << Describe(r);
  EXPECT_EQ(r.err, c.err);
}

constexpr const char kBadDescriptor[] = "error: cannot write the output: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, FaultsStdoutClosedAtStart,
    testing::Values(ClosedAtStart{"one_shot", {"2", "3", "+"}, "", 1, kBadDescriptor},
                    ClosedAtStart{"piped", {"+"}, "1 2\n", 1, kBadDescriptor},
                    ClosedAtStart{"version", {"-v"}, "", 1, kBadDescriptor},
                    ClosedAtStart{"nothing_printed", {"2", "3"}, "", 0, ""}),
    [](const testing::TestParamInfo<ClosedAtStart>& p) { return std::string(p.param.name); });

// ----------------------------------------------- failures in merged output

struct MergedFailure {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  const char* out;
};

void PrintTo(const MergedFailure& c, std::ostream* os) { *os << c.name; }

class FaultsMergedOutput : public testing::TestWithParam<MergedFailure> {};

// With 2>&1 into a pipe, standard output is fully buffered while standard
// error is not: a message must not overtake the results printed before it.
TEST_P(FaultsMergedOutput, KeepsResultsAndMessagesInOrder) {
  const MergedFailure& c = GetParam();
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  const Outcome r = RunOnce({.args = c.args,
                             .home = home.path(),
                             .cwd = home.path(),
                             .input = c.input,
                             .merge_stderr = true});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FaultsMergedOutput,
    testing::Values(
        MergedFailure{
            "one_shot", {"2", "3", "+", "0", "/"}, "", "5\n/: error: division by null!\n"},
        MergedFailure{"piped",
                      {},
                      "2 3 +\nfoo\n4 5 +\n1 0 /\n",
                      "5\nline 2: foo: unknown command or operator!\n9\nline 4: /: error: "
                      "division by null!\n"}),
    [](const testing::TestParamInfo<MergedFailure>& p) { return std::string(p.param.name); });

// ------------------------------------------- a script that never returns

class FaultsRunawayScript : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(home_.path().empty()); }
  /// Writes the configuration script and returns its path.
  std::string Script(const std::string& text) {
    WriteFile(home_ / "k.lua", text);
    return home_ / "k.lua";
  }
  Launch Piped(const std::vector<std::string>& args, std::string input) {
    return {.args = args, .home = home_.path(), .cwd = home_.path(), .input = std::move(input)};
  }
  TempDir home_;
};

// SIGTERM while a script function of a piped run spins: the call fails as
// interrupted with the stack as it was, input not yet evaluated is left,
// the operator argument still adds up the stack, and the run ends soon,
// saying that its input was cut short, with the status of SIGTERM.
TEST_F(FaultsRunawayScript, TerminationStopsTheCallAndEndsTheRun) {
  const std::string script = Script(
      "function init() register('spin', 1, 'never returns') end\n"
      "function spin(x) while true do end end\n");
  Launch launch = Piped({"-c", script, "+"}, "2 3 +\n1 spin\n4\n");
  // Far more CPU time than starting takes, so the call is running.
  launch.signal = SIGTERM;
  launch.signal_after_cpu = std::chrono::milliseconds(300);
  const Outcome r = RunOnce(launch);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_TRUE(r.signalled) << Describe(r);
  EXPECT_TRUE(ExitedWith(r, 128 + SIGTERM)) << Describe(r);
  EXPECT_LT(r.after_signal, std::chrono::seconds(1));
  EXPECT_EQ(r.out, "5\n6\n");
  EXPECT_EQ(r.err,
            "line 2: spin: interrupted\n"
            "stack traceback:\n"
            "\t" +
                script + ":2: in function <" + script +
                ":2>\n"
                "interrupted by SIGTERM at line 2: the result covers the lines read\n");
}

// Ten million values as one table fit well within the default memory limit
// of the script functions.
TEST_F(FaultsRunawayScript, WholeStackOfTenMillionValues) {
  const std::string script = Script(
      "function init() register('len', -1, 'counts') end\n"
      "function len(t) return #t + t[1] + t[#t] end\n");
  std::string input = "1 ";
  for (int i = 1; i < 10'000'000; ++i) input += "2 ";
  input += "len\n";
  const Outcome r = RunOnce(Piped({"-c", script}, input));
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 0)) << Describe(r);
  EXPECT_EQ(r.out, "1.0000003e+07\n");  // 10^7 values, plus the first and the last
  EXPECT_EQ(r.err, "");
}

// ------------------------------------------------- data cut short by a signal

struct Interruption {
  const char* name;
  int signal;
};

class FaultsInterruptedData : public testing::TestWithParam<Interruption> {};

// A signal that ends piped data before its end: the operator argument still
// gives the result of the lines read, and the run says how many they were
// and ends with 128 plus the signal, so that a script does not take the
// result for the whole.
TEST_P(FaultsInterruptedData, SaysSoAndFails) {
  Launch launch{.args = {"+"}, .input = "1\n", .endless_input = true};
  launch.signal = GetParam().signal;
  launch.signal_after_cpu = std::chrono::milliseconds(300);
  const Outcome r = RunOnce(launch);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_TRUE(r.signalled) << Describe(r);
  EXPECT_TRUE(ExitedWith(r, 128 + GetParam().signal)) << Describe(r);
  const std::string head = std::string("interrupted by ") + GetParam().name + " at line ";
  const std::string tail = ": the result covers the lines read\n";
  ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
  ASSERT_GT(r.err.size(), head.size() + tail.size()) << r.err;
  ASSERT_EQ(r.err.compare(r.err.size() - tail.size(), tail.size(), tail), 0) << r.err;
  const std::string lines = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
  ASSERT_EQ(lines.find_first_not_of("0123456789"), std::string::npos) << r.err;
  // Each line is a 1: the sum is the number of lines read.
  EXPECT_EQ(std::stod(r.out), std::stod(lines)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultsInterruptedData,
                         testing::Values(Interruption{"SIGTERM", SIGTERM},
                                         Interruption{"SIGINT", SIGINT}),
                         [](const testing::TestParamInfo<Interruption>& p) {
                           return std::string(p.param.name);
                         });

// ---------------------------------------------------- memory that runs out

// As `ulimit -v 150000`. AddressSanitizer needs far more address space than
// that for itself, so its build skips these.
constexpr rlim_t kTightMemory = rlim_t{150'000} * 1024;

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// "WHERE error: out of memory, with N values on the stack\n", N a count.
void expectOutOfMemory(const std::string& err, const std::string& where) {
  const std::string head = where + "error: out of memory, with ";
  const std::string tail = " values on the stack\n";
  ASSERT_EQ(err.compare(0, head.size(), head), 0) << err;
  ASSERT_GT(err.size(), head.size() + tail.size()) << err;
  EXPECT_EQ(err.compare(err.size() - tail.size(), tail.size(), tail), 0) << err;
  const std::string count = err.substr(head.size(), err.size() - head.size() - tail.size());
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << err;
}

// The stack of a long pipe outgrows the memory there is: a failure like any
// other, with its place (the line of the number that did not fit), that ends the run with status
// 1 and no result for the part read.
TEST(FaultsOutOfMemory, APipeThatFillsMemoryFails) {
  if (sanitized()) GTEST_SKIP() << "the sanitizers need more address space";
  Launch launch{.args = {"+"}, .input = repeat("1\n", 1 << 15), .endless_input = true};
  launch.address_space_limit = kTightMemory;
  const Outcome r = RunOnce(launch);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(r.err.compare(0, 5, "line "), 0) << r.err;
  const std::size_t colon = r.err.find(": ");
  ASSERT_NE(colon, std::string::npos) << r.err;
  expectOutOfMemory(r.err.substr(colon + 2), "");
}

// The same limit leaves plenty for ordinary work: the program starts and
// calculates under it. A one-shot line that doubles its stack until memory
// runs out keeps the results printed before, and fails at the word that
// needed more.
TEST(FaultsOutOfMemory, OneShotKeepsWhatItPrinted) {
  if (sanitized()) GTEST_SKIP() << "the sanitizers need more address space";
  Launch plain{.args = {"1", "2", "+", "5", "6", "x"}};
  plain.address_space_limit = kTightMemory;
  Outcome r = RunOnce(plain);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 0)) << Describe(r);
  EXPECT_EQ(r.out, "3\n30\n");
  EXPECT_EQ(r.err, "");

  Launch doubling{.args = {"1", "2", "+"}};
  for (int k = 0; k < 40; ++k) doubling.args.insert(doubling.args.end(), {"depth", "dupn"});
  doubling.address_space_limit = kTightMemory;
  r = RunOnce(doubling);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
  EXPECT_EQ(r.out.compare(0, 10, "3\n1\n2\n4\n8\n"), 0) << r.out;
  const std::string where = r.err.compare(0, 6, "dupn: ") == 0 ? "dupn: " : "depth: ";
  expectOutOfMemory(r.err, where);
}

// ------------------------------------------------ texts from outside

struct OutsideText {
  const char* name;
  std::vector<std::string> args;
  std::string script;  ///< ~/.kalk.lua, if any
  std::string input;
  int status;
  std::string shown;  ///< what stdout or stderr must hold, escaped
  std::string dir{};  ///< a directory to make in the working directory, if any
};

class FaultsOutsideText : public testing::TestWithParam<OutsideText> {};

// Whatever a word, a path, a script's names or its error texts hold, no
// escape byte reaches the terminal: each shows in the one safe form.
TEST_P(FaultsOutsideText, WriteNoEscapeByte) {
  const OutsideText& c = GetParam();
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  if (!c.script.empty()) WriteFile(home / ".kalk.lua", c.script);
  if (!c.dir.empty()) {
    ASSERT_EQ(::mkdir((home / c.dir).c_str(), 0700), 0);
  }
  const Outcome r =
      RunOnce({.args = c.args, .home = home.path(), .cwd = home.path(), .input = c.input});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, c.status)) << Describe(r);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find('\a'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\a'), std::string::npos) << r.err;
  EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FaultsOutsideText,
    testing::Values(
        OutsideText{"option", {"--\x1b]2;x\a"}, "", "", 2, "unknown flag: --\\x1b]2;x\\a\n"},
        OutsideText{"letters", {"-b\x1b]2;x\a"}, "", "", 2, "in -\\x1b]2;x\\a\n"},
        OutsideText{"config_path",
                    {"-c", "d\x1b[2J", "2", "3", "+"},
                    "",
                    "",
                    2,
                    "cannot read d\\x1b[2J: Is a directory\n",
                    "d\x1b[2J"},
        OutsideText{"init_error",
                    {"2", "3", "+"},
                    "function init() error('\\27[2J boom') end\n",
                    "",
                    2,
                    "\\x1b[2J boom\n"},
        OutsideText{"names_in_help",
                    {},
                    "function init() register('t\\27]2;x\\7', 1, 'h\\27[31mi') end\n",
                    "help\n",
                    0,
                    "t\\x1b]2;x\\a          h\\x1b[31mi\n"},
        OutsideText{"token", {"1", "x\x1b[2Jy"}, "", "", 1, "x\\x1b[2Jy: unknown command"}),
    [](const testing::TestParamInfo<OutsideText>& p) { return std::string(p.param.name); });

// A literal of 100 kB that fails shows its start, in the place and in the
// message alike: the run writes a short line, not the literal again.
TEST(FaultsOutsideText, AHugeLiteralShowsItsStart) {
  for (const std::string& word : {"0x" + std::string(100000, 'f'), std::string(100000, 'q')}) {
    const Outcome r = RunOnce({.args = {"1", word}});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(ExitedWith(r, 1)) << Describe(r);
    EXPECT_LT(r.out.size() + r.err.size(), 1000u) << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(word.substr(0, 60) + "...: "), std::string::npos) << r.err.substr(0, 300);
  }
}

// ------------------------------------ a configuration path that is no file

// A FIFO in the script's place would block the open, and so every run, even
// a one-shot one, until a writer came: it is refused at once, by name.
TEST(FaultsConfiguration, FifoIsRefusedWithoutWaiting) {
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  const std::string fifo = home / ".kalk.lua";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Launch launch{.args = {"2", "3", "+"}, .home = home.path(), .cwd = home.path()};
  launch.timeout = std::chrono::seconds(5);
  const Outcome r = kalktest::RunPiped(launch);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 2)) << Describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cannot read " + fifo + ": a FIFO, not a regular file\n");
}

// ------------------------------------------------------------------- HOME

TEST(FaultsHome, NamingAFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string file = dir / "plain";
  WriteFile(file, "not a directory\n");
  const Outcome r = RunOnce({.args = {}, .home = file, .cwd = dir.path(), .input = "1 2 +\n"});
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(ExitedWith(r, 0)) << Describe(r);
  EXPECT_EQ(r.out, "3\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(file), "not a directory\n");
}

}  // namespace
