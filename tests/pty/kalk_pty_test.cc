// kalk at a terminal: each test starts the built program on a pseudo-
// terminal of its own, with TERM, the window size and a temporary HOME set
// by the shared fixture, types keys and looks for what the program must
// show. Every wait has a timeout, so a hang fails instead of blocking the
// suite.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/kalk_process.h"

namespace {

using namespace std::chrono_literals;

// Keys, as the terminal sends them.
constexpr const char* kEnter = "\r";
constexpr const char* kTab = "\t";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kDelete = "\x1b[3~";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kCtrlA = "\x01";
constexpr const char* kCtrlC = "\x03";
constexpr const char* kCtrlD = "\x04";
constexpr const char* kCtrlR = "\x12";
constexpr const char* kCtrlW = "\x17";
constexpr const char* kCtrlZ = "\x1a";
constexpr const char* kMetaB =
    "\x1b"
    "b";

std::string prompt(int depth) {
  return "kalk [" + std::to_string(depth) + "]\x1b[31m\xc2\xbb\x1b[0m ";
}

using kalktest::ReadFile;

class KalkPty : public kalktest::TerminalFixture {};

TEST_F(KalkPty, ShowsThePromptAndEvaluatesATypedLine) {
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send("2 3 +");
  Send(kEnter);
  EXPECT_TRUE(Expect("= 5"));
  EXPECT_TRUE(Expect(prompt(1)));
  Send(kCtrlD);
  EXPECT_TRUE(Expect("exit\r\n"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// NO_COLOR set to anything takes the colour out of the prompt, which is
// edited as always; set to nothing it changes nothing (no-color.org).
TEST_F(KalkPty, NoColorTakesTheColourOutOfThePrompt) {
  extra_env_ = {"NO_COLOR=1"};
  Start();
  ASSERT_TRUE(Expect("\r\x1b[Jkalk [0]\xc2\xbb "));
  Send("2 3 +\r");
  EXPECT_TRUE(Expect("= 5"));
  EXPECT_TRUE(Expect("\r\x1b[Jkalk [1]\xc2\xbb "));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(output_.find("\x1b[31m"), std::string::npos);
}

TEST_F(KalkPty, AnEmptyNoColorKeepsTheColour) {
  extra_env_ = {"NO_COLOR="};
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

// A terminal that takes no escape sequences (TERM=dumb, or no TERM at all)
// gets the prompt without its colour and reads lines with its own line
// editing (Backspace is the terminal's); kalk writes no escape sequence at
// all. The history file is read (600 lines are cut back to 500) and written
// as at any terminal.
class KalkPlainTerminal : public KalkPty {
 protected:
  void RunSession() {
    std::string lines;
    for (int i = 1; i <= 600; ++i) lines += std::to_string(i) + "\n";
    WriteHomeFile(".kalk-history", lines);
    Start({"+"});
    ASSERT_TRUE(Expect("kalk [0]\xc2\xbb "));
    Send("2 3 x\r");
    EXPECT_TRUE(Expect("= 6\r\n"));
    ASSERT_TRUE(Expect("kalk [1]\xc2\xbb "));
    Send(
        "5\x7f"
        "4 1 -\r");
    EXPECT_TRUE(Expect("= 3\r\n"));
    ASSERT_TRUE(Expect("kalk [2]\xc2\xbb "));
    Send(kCtrlD);
    EXPECT_TRUE(Expect("exit\r\n"));
    EXPECT_TRUE(Expect("= 9\r\n"));  // the operator argument
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_TRUE(ModeRestored());
    EXPECT_EQ(output_.find('\x1b'), std::string::npos) << ::testing::PrintToString(output_);
    std::string kept;
    for (int i = 101; i <= 600; ++i) kept += std::to_string(i) + "\n";
    EXPECT_EQ(History(), kept + "2 3 x\n4 1 -\n");
  }
};

TEST_F(KalkPlainTerminal, TermDumb) {
  term_ = "dumb";
  RunSession();
}

TEST_F(KalkPlainTerminal, TermUnset) {
  term_ = std::nullopt;
  RunSession();
}

TEST_F(KalkPty, EditingKeysShapeTheEvaluatedLine) {
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  // Home, and Delete drops the x; then 2 goes in front.
  Send(std::string("x 3 +") + kHome + kDelete + "2" + kEnter);
  EXPECT_TRUE(Expect("= 5"));
  // Every line waits for its prompt: keys typed during an evaluation would
  // meet the terminal in its normal mode, which edits lines itself.
  ASSERT_TRUE(Expect(prompt(1)));
  // Control-W twice takes "*" and "5 " back off.
  Send(std::string("2 4 5 *") + kCtrlW + kCtrlW + "+" + kEnter);
  EXPECT_TRUE(Expect("= 6"));
  ASSERT_TRUE(Expect(prompt(2)));
  // Meta-B twice lands before the 2: "7 12 -"; two Left, then "79 12 -".
  Send(std::string("7 2 -") + kMetaB + kMetaB + "1" + kLeft + kLeft + "9" + kEnter);
  EXPECT_TRUE(Expect("= 67"));
  ASSERT_TRUE(Expect(prompt(3)));
  // Control-A, then a UTF-8 character deleted as one: "» 1 2 +" -> "1 2 +".
  Send(std::string("\xc2\xbb 1 2 +") + kCtrlA + kDelete + kDelete + kEnter);
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(prompt(4)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

// Keys typed while a line is evaluated (a slow script function here) reach
// the next prompt, in order and once, with no echo meanwhile; Control-S
// among them holds no output, and Control-D ends the session as typed.
// (They used to be echoed by the terminal and again by the editor, and
// Control-D and Control-S were the terminal's.)
TEST_F(KalkPty, KeysTypedWhileALineIsEvaluatedReachTheNextPrompt) {
  WriteHomeFile(".kalk.lua",
                "function slow(x) for i = 1, 4e7 do end return x end\n"
                "function init() register(\"slow\", 1, \"takes its time\") end\n");
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send("7 slow");
  ASSERT_TRUE(Expect("7 slow"));
  Send(kEnter);
  ASSERT_TRUE(Expect("\r\n"));  // accepted: the evaluation runs
  const std::size_t evaluating = consumed_;
  std::this_thread::sleep_for(50ms);
  Send(std::string("2 3 +") + kEnter + "\x13\x07" + kCtrlD);  // Control-G leaves the search
  ASSERT_TRUE(Expect("= 7"));
  EXPECT_EQ(output_.substr(evaluating, consumed_ - evaluating).find('2'), std::string::npos)
      << "echoed while evaluating";
  EXPECT_TRUE(Expect(prompt(1)));
  EXPECT_TRUE(Expect("2 3 +"));
  EXPECT_TRUE(Expect("= 5"));
  EXPECT_TRUE(Expect(prompt(2)));
  EXPECT_TRUE(Expect("exit\r\n"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(output_.find("= 5", output_.find("= 5") + 1), std::string::npos) << "doubled";
  EXPECT_EQ(History(), "7 slow\n2 3 +\n");
  EXPECT_TRUE(ModeRestored());
}

TEST_F(KalkPty, ControlCShowsItsTextStoresNothingAndEnds) {
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("1 2") + kCtrlC);
  EXPECT_TRUE(Expect("^C\r\n"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
  EXPECT_EQ(History(), "");
}

TEST_F(KalkPty, ControlDEndsInputAndTheOperatorArgumentSumsUp) {
  Start({"+"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("1 2") + kEnter);
  ASSERT_TRUE(Expect(prompt(2)));
  Send(std::string("3") + kEnter);
  ASSERT_TRUE(Expect(prompt(3)));
  Send(kCtrlD);
  EXPECT_TRUE(Expect("exit\r\n"));
  EXPECT_TRUE(Expect("= 6"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// -n and -H at the prompt: the first typed line is the header and is
// dropped; a word among the numbers is refused where a failure shows, the
// rest of its line is left, and the session goes on to the operator
// argument, which is no input and may be a word.
TEST_F(KalkPty, NumbersAndHeaderOptionsAtThePrompt) {
  Start({"-nH", "+"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("7") + kEnter);  // a number, so that only -H keeps it off the stack
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("1 x 2") + kEnter);
  EXPECT_TRUE(Expect("error: not a number; -n takes numbers only\r\n"));
  ASSERT_TRUE(Expect(prompt(1)));
  Send(std::string("3") + kEnter);
  ASSERT_TRUE(Expect(prompt(2)));
  Send(kCtrlD);
  EXPECT_TRUE(Expect("= 4"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// At the prompt a failure shows on the terminal where a result would, even
// with standard error elsewhere, and the session still ends with status 0,
// by "quit" or by Control-D: only scripts and pipes count failures.
class KalkPtyEnding : public KalkPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(KalkPtyEnding, FailuresAtThePromptStayOnTheTerminalAndFailNothing) {
  stderr_path_ = home_ + "/stderr";
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("1 0 /") + kEnter);
  EXPECT_TRUE(Expect("error: division by null!\r\n"));
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("nope") + kEnter);
  EXPECT_TRUE(Expect("unknown command or operator!\r\n"));
  ASSERT_TRUE(Expect(prompt(0)));
  Send(GetParam());
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(ReadFile(stderr_path_), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, KalkPtyEnding, ::testing::Values("quit\r", kCtrlD),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.index == 0 ? "quit" : "control_d");
                         });

// Typed at a terminal but with both outputs in files (`kalk >out 2>err`)
// nobody sees a prompt: the run is treated like piped input, so a failure
// goes to standard error and fails the run, and the history file is left
// alone. The terminal stays in its normal mode and ends the input with
// Control-D at the start of a line.
TEST_F(KalkPty, TypedInputWithBothOutputsInFilesIsAScriptRun) {
  WriteHomeFile(".kalk-history", "typed\n");
  stdout_path_ = home_ + "/stdout";
  stderr_path_ = home_ + "/stderr";
  Start();
  Send("1 2 +\r1 0 /\r3 4 +\r");
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 1);
  EXPECT_EQ(ReadFile(stdout_path_), "= 3\n= 7\n");
  EXPECT_EQ(ReadFile(stderr_path_), "line 2: /: error: division by null!\n");
  EXPECT_EQ(History(), "typed\n");
}

TEST_F(KalkPty, HistoryIsWrittenWhileRunningAndRecalled) {
  WriteHomeFile(".kalk-history", "  10 20 +  \n");
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("7 8 +") + kEnter);
  ASSERT_TRUE(Expect("= 15"));
  ASSERT_TRUE(Expect(prompt(1)));
  EXPECT_EQ(History(), "  10 20 +  \n7 8 +\n");
  // Up twice: back past the line just typed to the one from the file.
  Send(std::string(kUp) + kUp);
  EXPECT_TRUE(Expect("10 20 +"));
  Send(kEnter);
  EXPECT_TRUE(Expect("= 30"));
  ASSERT_TRUE(Expect(prompt(2)));
  EXPECT_EQ(History(), "  10 20 +  \n7 8 +\n10 20 +\n");
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

// Under ulimit -f the start's rewrite of a long history and every append
// fail with EFBIG, which once killed kalk by SIGXFSZ before its first
// prompt. The file stays as it was; the entries live in memory.
TEST_F(KalkPty, AFileSizeLimitKeepsTheHistoryInMemory) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += std::to_string(i) + " 1 +\n";
  WriteHomeFile(".kalk-history", text);
  file_size_limit_ = 1024;
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("7 8 +") + kEnter);
  ASSERT_TRUE(Expect("= 15"));
  ASSERT_TRUE(Expect(prompt(1)));
  Send(std::string(kUp) + kUp);
  EXPECT_TRUE(Expect("599 1 +"));
  Send(kEnter);
  EXPECT_TRUE(Expect("= 600"));
  ASSERT_TRUE(Expect(prompt(2)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(History(), text);
}

TEST_F(KalkPty, TabCompletesWordsAndScriptFunctions) {
  WriteHomeFile(".kalk.lua",
                "function add3(x) return x + 3 end\n"
                "function init() register(\"add3\", 1, \"adds three\") end\n");
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("sq") + kTab);
  EXPECT_TRUE(Expect("sqrt "));
  Send(std::string(kHome) + "9 " + kEnter);
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(prompt(1)));
  Send(std::string("ad") + kTab);
  EXPECT_TRUE(Expect("add3 "));
  Send(std::string(kHome) + "1 " + kEnter);
  EXPECT_TRUE(Expect("= 4"));
  ASSERT_TRUE(Expect(prompt(2)));
  // The operator after its operand: the word at the cursor completes.
  Send(std::string("2 sq") + kTab);
  EXPECT_TRUE(Expect("2 sqrt "));
  Send(kEnter);
  EXPECT_TRUE(Expect("= 1.4142135623730951"));
  EXPECT_TRUE(Expect(prompt(3)));
  EXPECT_EQ(History(), "9 sqrt \n1 add3 \n2 sqrt \n");
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

// The later words complete like the others, and a display mode shows in the
// prompt and in the results.
TEST_F(KalkPty, DisplayModeShowsInThePromptAndNewWordsComplete) {
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("fi") + kTab);
  EXPECT_TRUE(Expect("fix "));
  Send(std::string("\x15") + "2 fix 1 3 /" + kEnter);
  EXPECT_TRUE(Expect("= 0.33"));
  ASSERT_TRUE(Expect("kalk->fix2 [1]\x1b[31m\xc2\xbb\x1b[0m "));
  Send(std::string("sw") + kTab);
  EXPECT_TRUE(Expect("swap "));
  Send(std::string("\x15") + "std" + kEnter);
  EXPECT_TRUE(Expect(prompt(1)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

// summary and hist at the prompt print and leave the stack as it was; hist
// fills the terminal's width (80 columns, one left free), which wins over
// COLUMNS.
TEST_F(KalkPty, SummaryAndHistLeaveTheStackAndHistFillsTheTerminal) {
  extra_env_ = {"COLUMNS=40"};
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("1 2 2 3 3 3 summary") + kEnter);
  EXPECT_TRUE(Expect("count  6"));
  EXPECT_TRUE(Expect("stdev  0.816496580927726"));
  EXPECT_TRUE(Expect(prompt(6)));
  Send(std::string("hist") + kEnter);
  std::string bar;
  for (int i = 0; i < 68; ++i) bar += "\xe2\x96\x88";  // full blocks
  EXPECT_TRUE(Expect("[2, 2.5) " + bar.substr(0, 3 * 45) + "\xe2\x96\x8d 2"));
  EXPECT_TRUE(Expect("[2.5, 3] " + bar + " 3"));
  EXPECT_TRUE(Expect(prompt(6)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

// With standard output in a file, hist takes its width from COLUMNS, as
// wide as given up to 65535 columns, the widest a terminal can tell (one
// left free); what is no width gives 80. (Above 10000 it used to give 80.)
TEST_F(KalkPty, HistTakesColumnsAsGivenUpToTheWidestTerminal) {
  const struct Case {
    const char* columns;
    std::size_t width;
  } cases[] = {{"48", 47},
               {"20000", 19999},
               {"65535", 65534},
               {"100000", 65534},
               {"99999999999999999999", 65534},
               {"0", 79},
               {"12x", 79}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    extra_env_ = {std::string("COLUMNS=") + c.columns};
    stdout_path_ = home_ + "/stdout";
    Start({"1", "2", "hist"});
    ASSERT_EQ(ExitStatus(), 0);
    ::close(master_);
    ::close(slave_);
    master_ = slave_ = -1;
    const std::string out = ReadFile(stdout_path_);
    const std::size_t first = out.find('\n');
    ASSERT_NE(first, std::string::npos) << out.substr(0, 200);
    // Every character of the line is one column wide: count the bytes that
    // start one.
    const std::size_t width = std::count_if(out.begin(), out.begin() + first, [](char b) {
      return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    });
    EXPECT_EQ(width, c.width);
  }
}

// 300 script functions and the built-in words make more than 40 rows of
// candidates on an 80x24 terminal. The list shows the 22 rows that fit below
// the line and a count of the rest, so the prompt stays on the screen.
TEST_F(KalkPty, TabListTallerThanTheScreenShowsWhatFits) {
  WriteHomeFile(".kalk.lua",
                "function init() for i = 1, 300 do register('f' .. i, 1, '') end end\n");
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(kTab);
  // 22 rows of words and the count; then back up 23 rows to the line.
  EXPECT_TRUE(Expect("\r\n... and "));
  EXPECT_TRUE(Expect(" more\x1b[23A"));
  Send(std::string("\x07") + "1 2 +" + kEnter);
  EXPECT_TRUE(Expect("= 3"));
  ASSERT_TRUE(Expect(prompt(1)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(KalkPty, SearchShowsItsLineAndEnterTakesTheMatch) {
  WriteHomeFile(".kalk-history", "5 5 *\n1 1 +\n");
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string(kCtrlR) + "5 5");
  EXPECT_TRUE(Expect("bck-i-search: 5 5"));
  Send("x");
  EXPECT_TRUE(Expect("failing bck-i-search: 5 5x"));
  Send("\x7f");
  Send(kEnter);
  EXPECT_TRUE(Expect("= 25"));
  ASSERT_TRUE(Expect(prompt(1)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(KalkPty, SigtermAtThePromptEndsTheLoopAndTheOperatorArgumentRuns) {
  Start({"+"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("4 5") + kEnter);
  ASSERT_TRUE(Expect(prompt(2)));
  Send("6");
  ASSERT_TRUE(Expect("6"));
  ::kill(pid_, SIGTERM);
  EXPECT_TRUE(Expect("= 9"));
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
  EXPECT_EQ(output_.find("exit"), std::string::npos);
}

TEST_F(KalkPty, ControlZRedrawsTheLineOnResumption) {
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("2 3 +") + kCtrlZ);
  ASSERT_TRUE(Expect("2 3 +"));
  // kalk leads its own session here, so the kernel may refuse to stop it;
  // if it did stop, continue it as a shell's fg would.
  for (int i = 0; i < 20; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_ && WIFSTOPPED(status)) {
      EXPECT_TRUE(ModeRestored());  // the terminal is back to normal while stopped
      ::kill(pid_, SIGCONT);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(Expect("\r\n"));
  EXPECT_TRUE(Expect(prompt(0) + "2 3 +"));
  Send(kEnter);
  EXPECT_TRUE(Expect("= 5"));
  ASSERT_TRUE(Expect(prompt(1)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(ModeRestored());
}

// Stopped by Control-Z, or by SIGTSTP from outside (kill -TSTP): the
// terminal gets its normal mode for the shell, and after fg the editor is
// raw again and redraws the line.
TEST_F(KalkPty, ControlZOrSigtstpStopsUnderAShellAndFgResumes) {
  // A shell with job control, so that kalk is not alone in its session and
  // really stops.
  StartProgram("/bin/bash", {"--norc", "--noprofile", "-i"});
  const std::string bash = std::to_string(pid_);
  for (bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Control-Z" : "kill -TSTP");
    Send(std::string(KALK_BINARY) + kEnter);
    ASSERT_TRUE(Expect(prompt(0)));
    Send("2 3 +");
    if (by_key) {
      Send(kCtrlZ);
    } else {
      ASSERT_TRUE(Expect("2 3 +"));
      // kalk is the shell's one child.
      std::string children = ReadFile("/proc/" + bash + "/task/" + bash + "/children");
      pid_t kalk = std::atoi(children.c_str());
      ASSERT_GT(kalk, 0) << children;
      ::kill(kalk, SIGTSTP);
    }
    EXPECT_TRUE(Expect("Stopped"));
    Send(std::string("fg") + kEnter);
    EXPECT_TRUE(Expect(prompt(0) + "2 3 +"));
    Send(kEnter);
    EXPECT_TRUE(Expect("= 5"));
    ASSERT_TRUE(Expect(prompt(1)));
    Send(kCtrlD);
    EXPECT_TRUE(Expect("exit\r\n"));
  }
  Send(std::string("exit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// Stopped by Control-Z during an evaluation and brought back with fg, kalk
// keeps the keys typed for the next prompt again: the terminal waits
// without echo as before the stop, while the shell had its own mode.
TEST_F(KalkPty, AfterAStopDuringAnEvaluationTypedKeysStillWait) {
  WriteHomeFile(".kalk.lua",
                "function slow(x) for i = 1, 6e8 do end return x end\n"
                "function init() register(\"slow\", 1, \"takes its time\") end\n");
  StartProgram("/bin/bash", {"--norc", "--noprofile", "-i"});
  Send(std::string(KALK_BINARY) + kEnter);
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("7 slow") + kEnter);
  ASSERT_TRUE(Expect("7 slow"));
  std::this_thread::sleep_for(100ms);
  Send(kCtrlZ);
  ASSERT_TRUE(Expect("Stopped"));
  Send(std::string("fg") + kEnter);
  ASSERT_TRUE(Expect("fg"));
  ASSERT_TRUE(Expect(std::string(KALK_BINARY) + "\r\n"));  // the shell names the job it resumes
  std::this_thread::sleep_for(200ms);
  const std::size_t resumed = consumed_;
  Send(std::string("2 3 +") + kEnter);
  ASSERT_TRUE(Expect("= 7"));
  EXPECT_EQ(output_.substr(resumed, consumed_ - resumed).find("2 3"), std::string::npos)
      << "echoed while evaluating";
  EXPECT_TRUE(Expect(prompt(1)));
  EXPECT_TRUE(Expect("2 3 +\r\n= 5"));
  ASSERT_TRUE(Expect(prompt(2)));
  Send(kCtrlD);
  EXPECT_TRUE(Expect("exit\r\n"));
  Send(std::string("exit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// The text that `command` writes on its standard output.
std::string outputOf(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Terminal output as a reader sees it: without colour sequences, without the
// overstrikes of bold and underlined text, and a non-breaking blank as a blank.
std::string asSeen(const std::string& text) {
  std::string seen;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\x1b[") == 0) {
      i = text.find('m', i);
      if (i == std::string::npos) break;
    } else if (text[i] == '\b') {
      // Drop the character before, all of its bytes.
      while (!seen.empty() && (seen.back() & 0xC0) == 0x80) seen.pop_back();
      if (!seen.empty()) seen.pop_back();
    } else if (text.compare(i, 2, "\xc2\xa0") == 0) {
      seen += ' ';
      ++i;
    } else {
      seen += text[i];
    }
  }
  return seen;
}

// Every prompt that `doc` shows ("kalk", mode marks, a bracketed count such
// as "3", "3/rev12" or the placeholder "n") must go on after its bracket as
// the real one does; returns the mismatches, and how many prompts were seen.
std::vector<std::string> promptsUnlike(const std::string& doc, const std::string& after_bracket,
                                       int* seen) {
  std::vector<std::string> wrong;
  for (std::size_t at = doc.find("kalk"); at != std::string::npos; at = doc.find("kalk", at + 1)) {
    std::size_t i = at + 4;
    for (const char* mark : {"->batch", "->debug"}) {
      if (doc.compare(i, std::strlen(mark), mark) == 0) i += std::strlen(mark);
    }
    if (doc.compare(i, 2, " [") != 0) continue;
    std::size_t close = doc.find_first_not_of("0123456789/revn", i + 2);
    if (close == std::string::npos || close == i + 2 || doc[close] != ']') continue;
    ++*seen;
    if (doc.compare(close, after_bracket.size(), after_bracket) != 0) {
      wrong.push_back(doc.substr(at, doc.find('\n', at) - at));
    }
  }
  return wrong;
}

TEST_F(KalkPty, TheReadmeAndTheManualPageShowThePromptAsPrinted) {
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(kCtrlD);
  EXPECT_EQ(ExitStatus(), 0);
  const std::string shown = asSeen(prompt(0));
  const std::string after_bracket = shown.substr(shown.find(']'));
  const std::string source = KALK_SOURCE_DIR;
  const struct {
    std::string name, text;
  } docs[] = {
      {"README.md", ReadFile(source + "/README.md")},
      {"man/kalk.1", asSeen(outputOf("mandoc -T utf8 -O width=200 " + source + "/man/kalk.1"))},
  };
  for (const auto& doc : docs) {
    int seen = 0;
    EXPECT_EQ(promptsUnlike(doc.text, after_bracket, &seen), std::vector<std::string>{})
        << doc.name << " shows prompts that do not go on with "
        << ::testing::PrintToString(after_bracket);
    EXPECT_GT(seen, 0) << doc.name << " shows no prompt";
  }
}

}  // namespace
