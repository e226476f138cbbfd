// The interactive session's own features at a terminal: the state that
// --resume keeps from one session to the next, whichever way a session
// ends, and the stack drawn above the prompt.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/kalk_process.h"

namespace {

constexpr const char* kEnter = "\r";

std::string prompt(int depth, const std::string& tags = "") {
  return "kalk" + tags + " [" + std::to_string(depth) + "]\x1b[31m\xc2\xbb\x1b[0m ";
}

using kalktest::ReadFile;

class SessionPty : public kalktest::TerminalFixture {
 protected:
  std::string statePath() const { return home_ + "/.local/state/kalk/state"; }
  // A session that leaves the values 1 2 3 42 and the register r = 42.
  void firstSession(const std::vector<std::string>& args) {
    Start(args);
    ASSERT_TRUE(Expect(prompt(0)));
    Send(std::string("1 2 3") + kEnter);
    ASSERT_TRUE(Expect(prompt(3)));
    Send(std::string("42 =r") + kEnter);
    ASSERT_TRUE(Expect(prompt(4)));
  }
  // The next session finds them again.
  void secondSession(const std::vector<std::string>& args) {
    output_.clear();
    consumed_ = 0;
    Start(args);
    ASSERT_TRUE(Expect(prompt(4)));
    Send(std::string("dump") + kEnter);
    ASSERT_TRUE(Expect("1\r\n2\r\n3\r\n42\r\n"));
    Send(std::string("@r") + kEnter);
    ASSERT_TRUE(Expect("= 42\r\n"));
    Send(std::string("quit") + kEnter);
    EXPECT_EQ(ExitStatus(), 0);
  }
  bool resize(unsigned short columns) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = columns;
    return ::ioctl(master_, TIOCSWINSZ, &ws) == 0;
  }
  // Ready for another session: the terminal and what was read of it go.
  void restart() {
    output_.clear();
    consumed_ = 0;
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }
};

// Every way a session ends saves its state: the words, Control-D and
// Control-C at the prompt, and the signals of a closed terminal or a
// shutdown.
class SessionPtyEnd : public SessionPty, public ::testing::WithParamInterface<const char*> {};

TEST_P(SessionPtyEnd, SavesTheStateForTheNextSession) {
  const std::string how = GetParam();
  WriteHomeFile(".kalk.lua", "options = { resume = true }\n");
  firstSession({});
  int want_status = 0;
  if (how == "SIGHUP") {
    ::kill(pid_, SIGHUP);
    want_status = 128 + SIGHUP;
  } else if (how == "SIGTERM") {
    ::kill(pid_, SIGTERM);
  } else {
    Send(how == "ctrl-d" ? "\x04" : how == "ctrl-c" ? "\x03" : how + kEnter);
  }
  EXPECT_EQ(ExitStatus(), want_status);
  EXPECT_TRUE(ModeRestored());
  struct stat st;
  ASSERT_EQ(::stat(statePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((home_ + "/.local/state/kalk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  restart();
  secondSession({});
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionPtyEnd,
                         ::testing::Values("quit", "exit", "ctrl-d", "ctrl-c", "SIGHUP", "SIGTERM"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name;
                           for (const char* c = p.param; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_F(SessionPty, TheOptionResumesWithoutTheScript) {
  firstSession({"--resume"});
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  restart();
  secondSession({"--resume"});
  // Without the option nothing is picked up, and nothing is saved.
  restart();
  const std::string saved = ReadFile(statePath());
  Start();
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("5") + kEnter);
  ASSERT_TRUE(Expect(prompt(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(ReadFile(statePath()), saved);
}

TEST_F(SessionPty, ModesComeBackToo) {
  Start({"--resume", "--deg"});
  ASSERT_TRUE(Expect(prompt(0, "->deg")));
  Send(std::string("4 fix 2 3 /") + kEnter);
  ASSERT_TRUE(Expect("= 0.6667\r\n"));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  restart();
  Start({"--resume", "--undo=5"});
  ASSERT_TRUE(Expect(prompt(1, "->fix4->deg")));
  // The resumed stack is where undo stops.
  Send(std::string("undo") + kEnter);
  ASSERT_TRUE(Expect("error: nothing to undo\r\n"));
  ASSERT_TRUE(Expect(prompt(1, "->fix4->deg")));
  Send(std::string("lastx 30 sin") + kEnter);
  ASSERT_TRUE(Expect("= 0.5000\r\n"));
  Send(std::string("undo undo undo dump") + kEnter);
  ASSERT_TRUE(Expect("0.6667\r\n"));
  ASSERT_TRUE(Expect(prompt(1, "->fix4->deg")));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// The command line wins for the mode it gives alone: the other one still
// comes back.
TEST_F(SessionPty, AModeOfTheCommandLineKeepsTheOtherOneResumed) {
  Start({"--resume", "--deg"});
  ASSERT_TRUE(Expect(prompt(0, "->deg")));
  Send(std::string("4 fix") + kEnter);
  ASSERT_TRUE(Expect(prompt(0, "->fix4->deg")));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  restart();
  Start({"--resume", "--sig=3"});
  ASSERT_TRUE(Expect(prompt(0, "->sig3->deg")));
  Send(std::string("30 sin") + kEnter);
  ASSERT_TRUE(Expect("= 0.5\r\n"));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// The script's options give the defaults of a session at the prompt; the
// command line wins over them.
TEST_F(SessionPty, TheScriptsOptionsAreTheDefaults) {
  WriteHomeFile(".kalk.lua",
                "options = { stack = 2, sig = 3, deg = true, undo = 100 }\n"
                "function init() end\n");
  Start();
  ASSERT_TRUE(Expect(prompt(0, "->sig3->deg")));
  Send(std::string("1 2 3 30 sin") + kEnter);
  ASSERT_TRUE(Expect("= 0.5\r\n"));
  ASSERT_TRUE(Expect("2:   3\r\n1: 0.5\r\n" + prompt(4, "->sig3->deg")));
  Send(std::string("undo undo dump") + kEnter);
  ASSERT_TRUE(Expect("1\r\n2\r\n"));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
  restart();
  Start({"--sig=5", "--deg=false", "--stack=0"});
  ASSERT_TRUE(Expect(prompt(0, "->sig5")));
  Send(std::string("2 3 /") + kEnter);
  ASSERT_TRUE(Expect("= 0.66667\r\n"));
  ASSERT_TRUE(Expect(prompt(1, "->sig5")));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// A first session, and one whose file is refused, keep the modes of the
// script's options: there are none of a last session to come back.
TEST_F(SessionPty, WithoutAStateTheScriptsModesStay) {
  WriteHomeFile(".kalk.lua",
                "options = { resume = true, sig = 3, deg = true }\nfunction init() end\n");
  for (const char* file : {"", "kalk state 1\nstack 5\n1\n"}) {
    SCOPED_TRACE(file);
    restart();
    if (*file != '\0') kalktest::WriteFile(statePath(), file);
    Start();
    ASSERT_TRUE(Expect(prompt(0, "->sig3->deg")));
    Send(std::string("2 3 / 30 sin") + kEnter);
    ASSERT_TRUE(Expect("= 0.5\r\n"));
    Send("\x04");
    EXPECT_EQ(ExitStatus(), 0);
  }
}

// Without a home there is nowhere to save: the session says so at its start
// rather than lose the stack quietly at its end.
TEST_F(SessionPty, WithoutAHomeTheSessionSaysItIsNotSaved) {
  home_env_ = std::nullopt;
  stderr_path_ = home_ + "/stderr";
  Start({"--resume"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(ReadFile(home_ + "/stderr"),
            "error: no place for the state file without HOME or XDG_STATE_HOME: the session is "
            "not saved\n");
}

// A field that is no option the script may set, or has no fitting value,
// stops the start with a message that names the script and the field.
TEST_F(SessionPty, ABadOptionOfTheScriptIsAStartUpError) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"options = { stack = 101 }", "options.stack: must be a whole number from 0 to 100"},
      {"options = { stack = 2.5 }", "options.stack: must be a whole number from 0 to 100"},
      {"options = { undo = 0/0 }", "options.undo: must be a whole number from 1 to 1000000"},
      {"options = { sig = 1/0 }", "options.sig: must be a whole number from 1 to 17"},
      {"options = { resume = 1 }", "options.resume: must be true or false, not a number"},
      {"options = { colour = true }", "options.colour: no option that the script can set"},
      {"options = { config = true }", "options.config: no option that the script can set"},
      {"options = { true }", "options: a key that is no name"},
      {"options = 5", "options is a number, not a table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    restart();
    WriteHomeFile(".kalk.lua", std::string(c.script) + "\nfunction init() end\n");
    stderr_path_ = home_ + "/stderr";
    Start();
    EXPECT_EQ(ExitStatus(), 2);
    EXPECT_EQ(ReadFile(home_ + "/stderr"), "error: " + home_ + "/.kalk.lua: " + c.message + "\n");
  }
}

// A damaged file is kept aside with one line on standard error, and the
// session starts empty and saves afresh.
TEST_F(SessionPty, ADamagedFileIsKeptAside) {
  const std::string dir = home_ + "/.local/state/kalk";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  kalktest::WriteFile(statePath(), "kalk state 1\nstack 5\n1\n");
  stderr_path_ = home_ + "/stderr";
  Start({"--resume"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("7") + kEnter);
  ASSERT_TRUE(Expect(prompt(1)));
  Send("\x04");
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(ReadFile(home_ + "/stderr"),
            "error: the state file " + statePath() +
                " is damaged (line 2: more values announced than the file holds): kept as " +
                statePath() + ".bad, the session starts empty\n");
  EXPECT_EQ(ReadFile(statePath() + ".bad"), "kalk state 1\nstack 5\n1\n");
  EXPECT_NE(ReadFile(statePath()).find("stack 1\n7\n"), std::string::npos);
}

// The top levels drawn above the prompt after each line, level 1 last and
// the values right-aligned; empty levels are not drawn, and on a narrow
// window every line stays within its width.
TEST_F(SessionPty, TheStackShowsAboveThePrompt) {
  Start({"--stack=3"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("5") + kEnter);
  ASSERT_TRUE(Expect("1: 5\r\n" + prompt(1)));
  Send(std::string("7 8 9") + kEnter);
  ASSERT_TRUE(Expect("3: 7\r\n2: 8\r\n1: 9\r\n" + prompt(4)));
  Send(std::string("100 x") + kEnter);
  ASSERT_TRUE(Expect("3:   7\r\n2:   8\r\n1: 900\r\n" + prompt(4)));

  ASSERT_TRUE(resize(20));
  Send(std::string("1 3 /") + kEnter);
  // The column ends at the window's last column but one, which the editor
  // leaves free; the value too wide is cut there, with the ellipsis of a
  // UTF-8 terminal.
  ASSERT_TRUE(Expect("3: " + std::string(15, ' ') + "8\r\n2: " + std::string(13, ' ') +
                     "900\r\n1: 0.33333333333333\xe2\x80\xa6\r\n"));
  ASSERT_TRUE(Expect(prompt(5)));
  // The word changes the count; 0 stops.
  Send(std::string("1 show") + kEnter);
  ASSERT_TRUE(Expect("\r\x1b[J1: 0.33333333333333\xe2\x80\xa6\r\n" + prompt(5)));
  Send(std::string("0 show") + kEnter);
  ASSERT_TRUE(Expect("\r\x1b[J" + prompt(5)));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// A narrower window lays the levels out again at once, before the next
// line: cut as they were, the short values right-aligned in a wide column
// would be out of sight.
TEST_F(SessionPty, AResizeLaysTheLevelsOutForTheNewWidth) {
  Start({"--stack=2"});
  ASSERT_TRUE(Expect(prompt(0)));
  Send(std::string("1 3 / 5") + kEnter);
  ASSERT_TRUE(Expect("1:                  5\r\n" + prompt(2)));
  ASSERT_TRUE(resize(12));
  ASSERT_TRUE(Expect("1:        5\r\n"));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

// A terminal without escape sequences gets the levels as plain lines after
// the result.
TEST_F(SessionPty, AtADumbTerminalTheLevelsFollowTheResult) {
  term_ = "dumb";
  Start({"--stack=2"});
  ASSERT_TRUE(Expect("kalk [0]"));
  Send(std::string("7 8 9 +") + kEnter);
  ASSERT_TRUE(Expect("= 17\r\n2:  7\r\n1: 17\r\nkalk [2]"));
  Send(std::string("quit") + kEnter);
  EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
