// The editor at a terminal: a pseudo-terminal made by the test, with the
// editor on its slave side and the test typing on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lineedit/editor.h"
#include "tests/support/kalk_process.h"
#include "tests/support/screen.h"
#include "text.h"

namespace lineedit {
namespace {

using namespace std::chrono_literals;

const std::string kPrompt = "kalk [0]\x1b[31m\xc2\xbb\x1b[0m ";

using kalktest::ReadFile;
using kalktest::SameMode;

CompletionNode testTree() {
  CompletionNode root;
  CompletionNode scripts;
  scripts.dynamic = [](const std::string&) { return std::vector<std::string>{"add3 "}; };
  root.children.push_back(scripts);
  for (const char* w : {"sqrt", "Sqrt2", "SqrtE", "SqrtPi", "SqrtPhi", "mean", "median"}) {
    CompletionNode n;
    n.word = std::string(w) + " ";
    root.children.push_back(n);
  }
  return root;
}

/// Keys typed at one prompt and the line the read returns.
struct LineCase {
  const char* name;
  std::string keys;
  std::string line;
};

struct Typed {
  ReadStatus status;
  std::string line;
  std::string shown;  ///< what the editor wrote during the read
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    Resize(80);
    ASSERT_EQ(::tcgetattr(slave_, &cooked_), 0);
    reader_ = std::thread([this] { drain(); });

    char tmpl[] = "/tmp/lineedit-term-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tree_ = testTree();
    settings_.prompt = kPrompt;
    settings_.history_file = dir_ + "/history";
    settings_.completer = &tree_;
    settings_.input_fd = slave_;
    settings_.output_fd = slave_;
    settings_.term = "xterm";
  }

  void TearDown() override {
    editor_.reset();
    stop_ = true;
    reader_.join();
    ::close(slave_);
    ::close(master_);
    std::filesystem::remove_all(dir_);
  }

  void Create() {
    std::string error;
    editor_ = Editor::Create(settings_, &error);
    ASSERT_NE(editor_, nullptr) << error;
    ASSERT_TRUE(editor_->interactive());
  }

  void Resize(int cols) {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::size_t OutputSize() {
    std::lock_guard<std::mutex> lock(mu_);
    return output_.size();
  }
  std::string OutputSince(std::size_t mark) {
    std::lock_guard<std::mutex> lock(mu_);
    return output_.substr(mark);
  }
  /// Waits up to five seconds for `text` to show after `mark`.
  bool WaitFor(std::string_view text, std::size_t mark) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return output_.find(text, mark) != std::string::npos; });
  }

  /// Waits until everything written to the terminal so far has reached
  /// the output: a marker written after it shows up last.
  void Sync() {
    const std::string marker = "<sync>";
    std::size_t mark = OutputSize();
    ASSERT_EQ(::write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    ASSERT_TRUE(WaitFor(marker, mark));
    std::lock_guard<std::mutex> lock(mu_);
    output_.erase(output_.find(marker, mark), marker.size());
  }

  /// Reads one line, typing `keys` once the prompt shows. `during` runs on
  /// the typing thread after the keys went in. A read that does not end
  /// within five seconds is released by Close and fails the test.
  Typed Read(std::string keys, const std::function<void()>& during = {}) {
    std::size_t mark = OutputSize();
    std::atomic<bool> done{false};
    std::atomic<bool> hung{false};
    std::thread typist([&] {
      if (WaitFor(shown_prompt_, mark)) {
        Type(keys);
        if (during) during();
      }
      for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
      if (!done) {
        hung = true;
        editor_->Close();
      }
    });
    ReadResult r = editor_->Read();
    Typed typed{r.status, std::string(r.line), ""};
    done = true;
    typist.join();
    EXPECT_FALSE(hung) << "the read did not end; keys: " << keys;
    Sync();
    typed.shown = OutputSince(mark);
    return typed;
  }

  void ExpectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
      SCOPED_TRACE(c.name);
      Typed t = Read(c.keys);
      EXPECT_EQ(t.status, ReadStatus::kLine);
      EXPECT_EQ(t.line, c.line);
      EXPECT_TRUE(Waiting());
    }
  }

  /// The mode between a read that gave a line and the next read: keys typed
  /// meanwhile are neither echoed nor taken by the terminal's line editing
  /// or flow control, and output processing and the signals of keys are
  /// those of the terminal's own mode. (It used to be that own mode, which
  /// echoed such keys, took Control-D and froze at Control-S.)
  bool Waiting() {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && (now.c_lflag & (ECHO | ICANON | IEXTEN)) == 0 &&
           (now.c_iflag & (IXON | ICRNL)) == 0 && (now.c_lflag & ISIG) != 0 &&
           (now.c_oflag & OPOST) == (cooked_.c_oflag & OPOST) && now.c_cc[VMIN] == 1 &&
           now.c_cc[VTIME] == 0 && (cooked_.c_lflag & ISIG) != 0;
  }

  bool Cooked() {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && SameMode(now, cooked_);
  }

  int master_ = -1, slave_ = -1;
  termios cooked_{};
  std::string shown_prompt_ = kPrompt;  ///< Read types once this shows
  std::string dir_;
  CompletionNode tree_;
  Settings settings_;
  std::unique_ptr<Editor> editor_;

 private:
  void drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      output_.append(buf, static_cast<std::size_t>(n));
      cv_.notify_all();
    }
  }

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::string output_;
};

TEST_F(TerminalTest, EditingKeysShapeTheLine) {
  Create();
  ExpectLines({
      {"plain", "1 2 +\r", "1 2 +"},
      {"Control-J", "7\n", "7"},
      {"Control-A, Control-E", "abc\x01X\x05Y\r", "XabcY"},
      {"Home, End", "bc\x1b[HA\x1b[FD\r", "AbcD"},
      {"Home, End (SS3)", "bc\x1bOHA\x1bOFD\r", "AbcD"},
      {"Home, End (vt)", "bc\x1b[1~A\x1b[4~D\r", "AbcD"},
      {"Control-B, Control-F",
       "23\x02\x02"
       "1\x06\x06"
       "4\r",
       "1234"},
      {"Left, Right", "ac\x1b[Db\x1b[C!\r", "abc!"},
      {"Meta-B, Meta-F",
       "11 22 33\x1b"
       "b\x1b"
       "bX\x1b"
       "fY\r",
       "11 X22Y 33"},
      {"Backspace, Control-H",
       "12\x7f"
       "3\x08"
       "4\r",
       "14"},
      {"Control-D deletes", "abc\x01\x04\r", "bc"},
      {"Delete", "abc\x01\x1b[3~\r", "bc"},
      {"Meta-D",
       "11 22\x01\x1b"
       "d\r",
       " 22"},
      {"Control-W", "11 22\x17\r", "11 "},
      {"Meta-Backspace", "11 22\x1b\x7f\r", "11 "},
      {"Control-K", "11 22\x01\x06\x0b\r", "1"},
      {"Control-U", "11 22\x02\x15\r", "2"},
      {"Control-Y", "11 22\x17\x01\x19\r", "2211 "},
      {"Control-T", "ab\x14\r", "ba"},
      {"UTF-8 left and backspace", "a\xc2\xbb\x02\x7f\r", "\xc2\xbb"},
      {"wide characters", "\xe4\xb8\xad\xe6\x96\x87\x02\x04\r", "\xe4\xb8\xad"},
      {"Control-L",
       "12\x0c"
       "3\r",
       "123"},
      {"unbound keys do nothing",
       "1\x1c\x1b[5~\x1bx"
       "2\r",
       "12"},
  });
}

TEST_F(TerminalTest, ShowsThePromptAndEchoesInRawMode) {
  Create();
  bool raw = false;
  // The mode is read before Enter: once the line ends the editor leaves raw
  // mode, and a busy machine lets it get there before the check.
  Typed t = Read("2 3", [&] {
    termios now{};
    ::tcgetattr(slave_, &now);
    raw = (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
    Type("\r");
  });
  EXPECT_TRUE(raw);
  EXPECT_EQ(t.line, "2 3");
  EXPECT_EQ(t.shown.substr(0, 4 + kPrompt.size()), "\r\x1b[J" + kPrompt);
  EXPECT_NE(t.shown.find("2 3"), std::string::npos);
  EXPECT_EQ(t.shown.substr(t.shown.size() - 2), "\r\n");  // Enter: a new line
  EXPECT_TRUE(Waiting());
  // Flush, before the process ends, and Close give the terminal its own mode.
  editor_->Flush();
  EXPECT_TRUE(Cooked());
  EXPECT_EQ(Read("4\r").line, "4");
  EXPECT_TRUE(Waiting());
  editor_->Close();
  EXPECT_TRUE(Cooked());
}

TEST_F(TerminalTest, RingsTheBellForKeysWithNothingToDo) {
  settings_.save_history = false;
  Create();
  struct Case {
    const char* name;
    std::string keys;
  } cases[] = {
      {"Backspace on an empty line", "\x7f\r"}, {"Control-D at the end", "1\x04\r"},
      {"Up at the oldest", "\x1b[A\r"},         {"Down at the newest", "\x1b[B\r"},
      {"Control-G while editing", "\x07\r"},    {"Control-Y with nothing killed", "\x19\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(Read(c.keys).shown.find('\a'), std::string::npos);
  }
  EXPECT_EQ(Read("12\x7f\r").shown.find('\a'), std::string::npos);
}

TEST_F(TerminalTest, ControlCInterruptsWithoutStoringTheLine) {
  Create();
  // Control-C once the line shows with the cursor at its start (keys that
  // come at once are drawn once, at their end).
  const std::size_t mark = OutputSize();
  Typed t = Read("1 2\x01", [&] {
    if (WaitFor("1 2\r\x1b[10C", mark)) Type("\x03");
  });
  EXPECT_EQ(t.status, ReadStatus::kInterrupted);
  // The cursor goes to the end of the text first (ten columns of prompt).
  EXPECT_TRUE(t.shown.ends_with("1 2\r\x1b[10C\r\x1b[13C^C\r\n")) << t.shown;
  EXPECT_TRUE(Cooked());
  EXPECT_EQ(ReadFile(settings_.history_file), "");
}

TEST_F(TerminalTest, ControlDOnAnEmptyLineEndsInput) {
  Create();
  Typed t = Read("\x04");
  EXPECT_EQ(t.status, ReadStatus::kEof);
  EXPECT_EQ(t.shown.substr(t.shown.size() - 6), "exit\r\n");
  EXPECT_TRUE(Cooked());
  // Delete on an empty line does the same.
  EXPECT_EQ(Read("\x1b[3~").status, ReadStatus::kEof);
}

TEST_F(TerminalTest, KeysTypedAheadWaitForTheNextRead) {
  Create();
  EXPECT_EQ(Read("1\r2\r").line, "1");
  EXPECT_EQ(Read("").line, "2");
  // Keys typed between reads, as while a line is evaluated: the terminal
  // echoes none of them and keeps each, Control-U, Control-S and Control-D
  // too, for the next read, once.
  std::size_t mark = OutputSize();
  Type(
      "12\x15"
      "34\x13\r"
      "\x04");
  std::this_thread::sleep_for(50ms);
  Sync();
  EXPECT_EQ(OutputSince(mark), "");
  EXPECT_EQ(Read("").line, "34");
  EXPECT_EQ(Read("").status, ReadStatus::kEof);
}

TEST_F(TerminalTest, HistoryIsWrittenAtOnceAndBrowsed) {
  Create();
  EXPECT_EQ(Read("1 1 +\r").line, "1 1 +");
  EXPECT_EQ(ReadFile(settings_.history_file), "1 1 +\n");
  EXPECT_EQ(Read("2\r").line, "2");
  EXPECT_EQ(Read("2\r").line, "2");  // a repeat of the newest is not stored
  EXPECT_EQ(ReadFile(settings_.history_file), "1 1 +\n2\n");
  EXPECT_EQ(Read("\x1b[A\x1b[A\r").line, "1 1 +");
  EXPECT_EQ(Read("\x10\r").line, "1 1 +");  // recalled again, but the newest
  EXPECT_EQ(ReadFile(settings_.history_file), "1 1 +\n2\n1 1 +\n");
  // The line being typed stays the newest entry while browsing.
  EXPECT_EQ(Read("3\x1b[A\x1b[A\x1b[B\x0e\r").line, "3");
  EXPECT_EQ(Read("\x1b[A!\r").line, "3!");
}

TEST_F(TerminalTest, HistoryFromTheFileIsThereAtStart) {
  std::ofstream(settings_.history_file) << "  old 1  \n\nold 2\n";
  Create();
  EXPECT_EQ(Read("\x1b[A\x1b[A\r").line, "old 1");
}

TEST_F(TerminalTest, TabCompletes) {
  Create();
  ExpectLines({
      {"one word", "sq\t\r", "sqrt "},
      {"blanks in front", "  sq\t\r", "  sqrt "},
      {"script function", "ad\t\r", "add3 "},
      {"a later word", "2 sq\t\r", "2 sqrt "},
      {"a word before others", "sq 2\x02\x02\t\r", "sqrt  2"},
      {"common beginning, then choose", "Sq\t\t\t\r\r", "Sqrt2 "},
      {"choose the second", "me\t\t\t\r\r", "median "},
      {"the choice wraps around", "me\t\t\t\t\r\r", "mean "},
      {"Control-G leaves the list", "me\t\x07\r", "me"},
      {"Control-C leaves the list", "me\t\t\x03\r", "me"},
      {"another key leaves the list and acts", "me\tx\r", "mex"},
      {"Enter with nothing chosen takes the line", "me\t\r", "me"},
  });
}

TEST_F(TerminalTest, TheCompletionListShowsBelowWithTheChoiceHighlighted) {
  Create();
  std::size_t mark = OutputSize();
  Typed t = Read("Sq\t\t", [&] {
    EXPECT_TRUE(WaitFor("\r\nSqrt2    SqrtE    SqrtPi   SqrtPhi", mark));
    Type("\t");
    EXPECT_TRUE(WaitFor("\r\n\x1b[7mSqrt2\x1b[0m    SqrtE", mark));
    Type("\t");
    EXPECT_TRUE(WaitFor("\r\nSqrt2    \x1b[7mSqrtE\x1b[0m", mark));
    Type("\r\r");
  });
  EXPECT_EQ(t.line, "SqrtE ");
  EXPECT_EQ(t.shown.find("^C"), std::string::npos);
}

TEST_F(TerminalTest, IncrementalSearch) {
  std::ofstream(settings_.history_file) << "1 2 +\nsqrt 2\n3 4 *\n";
  settings_.save_history = false;  // every case searches the same three entries
  Create();
  // Keys typed in one go are drawn once, so each case types `keys`, waits
  // for `shown`, then types `rest`.
  struct Case {
    const char* name;
    std::string keys;
    std::string shown;
    std::string rest;
    std::string line;
  } cases[] = {
      {"backward", "\x12sq", "sqrt 2\r\nbck-i-search: sq", "\r", "sqrt 2"},
      {"ignores case", "\x12SQRT", "bck-i-search: SQRT", "\r", "sqrt 2"},
      {"older matches", "\x12 \x12\x12", "1 2 +\r\nbck-i-search:  ", "\r", "1 2 +"},
      {"forward",
       "\x1b[A\x1b[A\x1b[A\x13"
       "4",
       "fwd-i-search: 4", "\r", "3 4 *"},
      {"failing, then Control-G", "x\x12zz", "failing bck-i-search: zz", "\x07!\r", "x!"},
      {"Control-C leaves", "y\x12sq", "bck-i-search: sq", "\x03\r", "y"},
      {"another key edits the match", "\x12sq", "bck-i-search: sq", "\x05!\r", "sqrt 2!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t mark = OutputSize();
    Typed t = Read(c.keys, [&] {
      EXPECT_TRUE(WaitFor(c.shown, mark));
      Type(c.rest);
    });
    EXPECT_EQ(t.status, ReadStatus::kLine);
    EXPECT_EQ(t.line, c.line);
  }
}

TEST_F(TerminalTest, LongLinesWrap) {
  Resize(20);
  Create();
  std::string text = "1234567890123456789012345";  // prompt and text take two rows
  std::size_t mark = OutputSize();
  Typed t = Read(text + "\x01", [&] {
    // Home goes back up to the prompt's row, to the column after it.
    EXPECT_TRUE(WaitFor("\x1b[1A\r\x1b[10C", mark));
    Type("X\r");
  });
  EXPECT_EQ(t.line, "X" + text);
}

// A line taller than the window (24 rows of 20 columns) is drawn as the
// rows that the window holds: no move goes further up than its top row, and
// no drawing holds more rows than it has. (Such a line used to be drawn
// whole, from a row above the screen that the cursor could not reach.)
TEST_F(TerminalTest, ALineTallerThanTheWindowIsDrawnAsTheRowsOnScreen) {
  Resize(20);
  Create();
  std::string text;
  for (int i = 0; i < 700; ++i) text.push_back(static_cast<char>('0' + i % 10));
  std::size_t mark = OutputSize();
  Typed t = Read(text, [&] {
    ASSERT_TRUE(WaitFor(text.substr(text.size() - 15), mark));
    Type(std::string("\x01") + "X\r");  // Home, then a key at the start
  });
  EXPECT_EQ(t.line, "X" + text);
  for (std::size_t at = t.shown.find("\x1b["); at != std::string::npos;
       at = t.shown.find("\x1b[", at + 1)) {
    const std::size_t end = t.shown.find_first_not_of("0123456789", at + 2);
    if (end < t.shown.size() && t.shown[end] == 'A') {
      EXPECT_LE(std::stoi(t.shown.substr(at + 2, end - at - 2)), 23) << "a move above the window";
    }
  }
  // Enter draws the rows of the line's end, and a row more.
  const std::size_t last = t.shown.rfind("\x1b[J");
  ASSERT_NE(last, std::string::npos);
  const std::string drawing = t.shown.substr(last);
  EXPECT_NE(drawing.find(text.substr(text.size() - 11) + "\r"), std::string::npos);
  EXPECT_EQ(std::count(drawing.begin(), drawing.end(), '\n'), 24);
}

TEST_F(TerminalTest, AKeyBurstIsDrawnOnce) {
  Create();
  Typed t = Read("1234567890\r");
  EXPECT_EQ(t.line, "1234567890");
  EXPECT_EQ(t.shown.find("123456789\r"), std::string::npos);  // no drawing per key
}

TEST_F(TerminalTest, FollowsTheWindowSize) {
  Create();
  std::size_t mark = OutputSize();
  Typed t = Read("1234567890123456", [&] {
    ASSERT_TRUE(WaitFor("123456", mark));
    std::size_t before = OutputSize();
    Resize(20);
    ::kill(::getpid(), SIGWINCH);  // the slave is not our controlling terminal
    EXPECT_TRUE(WaitFor("\r\x1b[J" + kPrompt + "1234567890123456", before));
    before = OutputSize();
    Type("\x01");  // Home: now a row up from the end
    EXPECT_TRUE(WaitFor("\x1b[1A\r\x1b[10C", before));
    Type("\r");
  });
  EXPECT_EQ(t.line, "1234567890123456");
}

// The lines above the prompt line come before the prompt, each in a row of
// its own; drawn again when the window narrows, each is cut to the new
// width with an ellipsis; Control-L draws them again at the top; the next
// read draws the ones set for it.
TEST_F(TerminalTest, LinesAboveThePromptFollowTheWindow) {
  settings_.utf8 = true;
  settings_.lines_above = {"3: 1", "2: " + std::string(30, '7'), "1: 42"};
  Create();
  std::string resized, cleared;
  Typed t = Read("5", [&] {
    ASSERT_TRUE(WaitFor("5", 0));  // after the prompt: no line above holds a 5
    std::size_t before = OutputSize();
    Resize(20);
    ::kill(::getpid(), SIGWINCH);  // the slave is not our controlling terminal
    ASSERT_TRUE(WaitFor(kPrompt + "5", before));
    resized = OutputSince(before);
    before = OutputSize();
    Type("\x0c");
    ASSERT_TRUE(WaitFor(kPrompt + "5", before));
    cleared = OutputSince(before);
    Type("\r");
  });
  EXPECT_EQ(t.line, "5");
  EXPECT_EQ(t.shown.substr(0, t.shown.find(kPrompt)),
            "\r\x1b[J3: 1\r\n2: " + std::string(30, '7') + "\r\n1: 42\r\n");
  // The line was drawn a row below the block; the redraw goes back up to it.
  kalktest::Screen screen(20);
  screen.Write(std::string(3, '\n') + resized);
  EXPECT_EQ(screen.Shown(), "3: 1|\n2: " + std::string(16, '7') +
                                "\u2026|\n1: 42|\nkalk [0]\xc2\xbb 5|\ncursor 3,11");
  for (std::size_t from = 0, to; from < resized.size(); from = to + 2) {
    to = std::min(resized.find("\r\n", from), resized.size());
    EXPECT_LE(text::DisplayWidth(resized.substr(from, to - from)), 20) << resized;
  }
  EXPECT_EQ(cleared.substr(0, cleared.find(kPrompt)),
            "\x1b[H\x1b[2J\r\x1b[J3: 1\r\n2: " + std::string(16, '7') + "\u2026\r\n1: 42\r\n");
  editor_->SetLinesAbove({"1: 5"});
  EXPECT_EQ(Read("\r").shown.substr(0, 12), "\r\x1b[J1: 5\r\n" + kPrompt.substr(0, 2));
}

TEST_F(TerminalTest, CloseFromAnotherThreadEndsTheReadSilently) {
  Create();
  std::size_t after_keys = 0;
  Typed t = Read("1 2", [&] {
    WaitFor("1 2", 0);
    std::this_thread::sleep_for(20ms);
    after_keys = OutputSize();
    editor_->Close();
  });
  EXPECT_EQ(t.status, ReadStatus::kEof);
  EXPECT_EQ(OutputSince(after_keys), "");
  EXPECT_TRUE(Cooked());
  EXPECT_EQ(editor_->Read().status, ReadStatus::kEof);
}

TEST_F(TerminalTest, CapturedSignalsCloseTheEditor) {
  Create();
  editor_->CaptureSignals();
  Typed t = Read("5", [&] {
    WaitFor("5", 0);
    ::kill(::getpid(), SIGTERM);
  });
  EXPECT_EQ(t.status, ReadStatus::kEof);
  EXPECT_TRUE(Cooked());
  EXPECT_EQ(t.shown.find("exit"), std::string::npos);
  EXPECT_EQ(editor_->Read().status, ReadStatus::kEof);
}

TEST_F(TerminalTest, ASignalBetweenReadsEndsTheNextOne) {
  Create();
  editor_->CaptureSignals();
  EXPECT_EQ(Read("1\r").line, "1");
  ::raise(SIGINT);  // as if it came while the line was evaluated
  std::size_t mark = OutputSize();
  EXPECT_EQ(editor_->Read().status, ReadStatus::kEof);
  Sync();
  EXPECT_EQ(OutputSince(mark), "");  // not even a prompt
  EXPECT_TRUE(Cooked());
  EXPECT_EQ(ReadFile(settings_.history_file), "1\n");
}

}  // namespace
}  // namespace lineedit

namespace lineedit {
namespace {

const std::string kPlainPrompt = "kalk [0]\xc2\xbb ";

// A terminal that takes no escape sequences (TERM=dumb or empty) gets the
// prompt without them and reads the line with its own line editing: the
// terminal stays in its normal mode and echoes the keys itself, the editor
// writes no escape sequence at all, and the history file is still read (a
// file over the limit is cut back) and written.
TEST_F(TerminalTest, ATerminalWithoutEscapeSequencesReadsCookedLines) {
  for (const char* term : {"dumb", ""}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    std::ofstream(settings_.history_file) << "1\n2\n3\n";
    settings_.history_limit = 2;
    settings_.term = term;
    settings_.lines_above = {"1: 42"};  // not drawn: the caller shows them its own way
    shown_prompt_ = kPlainPrompt;
    Create();
    std::size_t mark = OutputSize();
    bool cooked = false;
    Typed t = Read("2 3 +\r", [&] {
      termios now{};
      ::tcgetattr(slave_, &now);
      cooked = (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    });
    EXPECT_TRUE(cooked);
    EXPECT_EQ(t.status, ReadStatus::kLine);
    EXPECT_EQ(t.line, "2 3 +");
    EXPECT_EQ(t.shown, kPlainPrompt + "2 3 +\r\n");  // the prompt, then the terminal's echo
    EXPECT_EQ(ReadFile(settings_.history_file), "2\n3\n2 3 +\n");
    // Control-D on an empty line: the end of input, told as at any terminal.
    t = Read("\x04");
    EXPECT_EQ(t.status, ReadStatus::kEof);
    EXPECT_EQ(t.shown, kPlainPrompt + "exit\r\n");
    EXPECT_EQ(OutputSince(mark).find('\x1b'), std::string::npos);
    EXPECT_TRUE(Cooked());
    editor_.reset();
  }
}

TEST_F(TerminalTest, ACloseEndsACookedReadSilently) {
  settings_.term = "dumb";
  shown_prompt_ = kPlainPrompt;
  Create();
  Typed t = Read("", [&] { editor_->Close(); });
  EXPECT_EQ(t.status, ReadStatus::kEof);
  EXPECT_EQ(t.shown, kPlainPrompt);
}

// Without colour the prompt loses its colours only; the line is edited as
// always.
TEST_F(TerminalTest, WithoutColourThePromptHasNoColours) {
  settings_.colour = false;
  shown_prompt_ = kPlainPrompt;
  Create();
  Typed t = Read("12\x02\x7f\r");
  EXPECT_EQ(t.line, "2");
  EXPECT_EQ(t.shown.substr(0, 4 + kPlainPrompt.size()), "\r\x1b[J" + kPlainPrompt);
  EXPECT_EQ(t.shown.find("\x1b[31m"), std::string::npos);
  editor_->SetPrompt(kPrompt);
  EXPECT_EQ(Read("\r").shown.find("\x1b[31m"), std::string::npos);
}

}  // namespace
}  // namespace lineedit
