#include "lineedit/history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/history_text.h"

namespace lineedit {
namespace {

std::vector<std::string> entries(const History& h) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < h.size(); ++i) out.emplace_back(h[i]);
  return out;
}

TEST(History, AddSkipsEmptyLinesAndRepeatsOfTheNewest) {
  History h(500);
  struct Step {
    const char* line;
    bool stored;
  } steps[] = {
      {"1 2 +", true}, {"1 2 +", false}, {"", false},   {"3", true},
      {"1 2 +", true}, {" 3", true},     {" 3", false}, {"\t", true},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(h.Add(s.line), s.stored) << '"' << s.line << '"';
  }
  EXPECT_EQ(entries(h), (std::vector<std::string>{"1 2 +", "3", "1 2 +", " 3", "\t"}));
}

TEST(History, KeepsTheNewestUpToTheLimit) {
  History h(3);
  for (const char* line : {"a", "b", "c", "d", "e"}) h.Add(line);
  EXPECT_EQ(entries(h), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(h.Text(), "c\nd\ne\n");
  History none(0);
  EXPECT_TRUE(none.Add("a"));
  EXPECT_EQ(none.size(), 0u);
}

// Text loaded through a reader, for the line limit the loader is asked about.
History::LoadResult loadWithLineLimit(History* h, const std::string& text, std::size_t line_limit,
                                      std::size_t block) {
  History::LoadResult r;
  EXPECT_TRUE(h->LoadTail(
      text.size(),
      [&text](std::uint64_t offset, char* out, std::size_t n) {
        text.copy(out, n, offset);
        return true;
      },
      line_limit, &r, block));
  return r;
}

TEST(History, LoadTrimsSkipsBlanksAndIgnoresAnUnendedLastLine) {
  struct Case {
    std::string text;
    std::vector<std::string> entries;
    std::size_t lines;
    bool ends_with_line_feed;
  } cases[] = {
      {"", {}, 0, true},
      {"1 2 +\n3\n", {"1 2 +", "3"}, 2, true},
      {"  1 2 +\t\n\n   \n3\r\n", {"1 2 +", "3"}, 4, true},
      {"a\nb", {"a"}, 1, false},
      {"a\n  ", {"a"}, 1, false},
      {"no line feed", {}, 0, false},
      {"\n\n\n", {}, 3, true},
      // Repeats in the file stay: only accepted lines are checked.
      {"x\nx\n", {"x", "x"}, 2, true},
      {"\xc2\xbb  \n", {"\xc2\xbb"}, 1, true},
      // The same white space as everywhere: Unicode spaces at the ends go too.
      {"\xc2\xa0"
       "1 2 +\xe3\x80\x80\n\xe2\x80\x83\n",
       {"1 2 +"},
       2,
       true},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, History::kLoadBlock}) {
      SCOPED_TRACE(c.text + " in blocks of " + std::to_string(block));
      History h(500);
      History::LoadResult r = LoadText(&h, 500, c.text, block);
      EXPECT_EQ(entries(h), c.entries);
      EXPECT_EQ(r.ends_with_line_feed, c.ends_with_line_feed);
      EXPECT_FALSE(r.over_limit);
      // The lines are counted exactly: one fewer allowed is too many.
      if (c.lines > 0) {
        History fewer(500);
        EXPECT_TRUE(loadWithLineLimit(&fewer, c.text, c.lines - 1, block).over_limit);
        EXPECT_EQ(entries(fewer), c.entries);
      }
    }
  }
}

TEST(History, RefusesEntriesLongerThanTheLimit) {
  History h(500);
  const std::string longest(History::kMaxEntry, 'x');
  EXPECT_TRUE(h.Add(longest));
  EXPECT_FALSE(h.Add(longest + "y"));
  EXPECT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].size(), History::kMaxEntry);
}

// How a history file loaded before it was read from its end: the whole text
// scanned from the start, every line ended by a line feed counted, the newest
// `limit` entries kept. Lines longer than an entry may be are skipped.
struct ReferenceLoad {
  std::vector<std::string> entries;
  std::size_t lines = 0;
  bool ends_with_line_feed = true;
};
ReferenceLoad referenceLoad(std::string_view text, std::size_t limit, std::size_t max_entry) {
  auto space = [](char c) { return std::strchr(" \t\r\v\f", c) != nullptr && c != '\0'; };
  ReferenceLoad r;
  for (;;) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    ++r.lines;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.size() > max_entry) continue;
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    if (!line.empty()) r.entries.emplace_back(line);
  }
  if (r.entries.size() > limit) r.entries.erase(r.entries.begin(), r.entries.end() - limit);
  r.ends_with_line_feed = text.empty();
  return r;
}

std::string numberedLines(int from, int to, const char* blank_every = nullptr) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    text += blank_every != nullptr && i % 7 == 0 ? blank_every : "  l" + std::to_string(i) + " ";
    text += '\n';
  }
  return text;
}

void expectLoadLikeTheReference(const std::string& name, const std::string& text, std::size_t limit,
                                std::size_t max_entry) {
  const ReferenceLoad want = referenceLoad(text, limit, max_entry);
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64},
                            std::size_t{4096}, History::kLoadBlock}) {
    SCOPED_TRACE(name + ", limit " + std::to_string(limit) + ", blocks of " +
                 std::to_string(block));
    History h(limit, max_entry);
    History::LoadResult r = LoadText(&h, limit, text, block);
    EXPECT_EQ(entries(h), want.entries);
    EXPECT_EQ(r.over_limit, want.lines > limit);
    EXPECT_EQ(r.ends_with_line_feed, want.ends_with_line_feed);
  }
}

TEST(History, LoadingFromTheEndGivesWhatReadingTheWholeFileGave) {
  const std::string long_line(100000, 'z');
  const std::string longest(History::kMaxEntry, 'y');
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
  } cases[] = {
      {"exactly the limit", numberedLines(1, 500), 500},
      {"one line over", numberedLines(1, 501), 500},
      {"the limit with blank lines", numberedLines(1, 500, "   "), 500},
      {"over, with blank lines", numberedLines(1, 700, ""), 500},
      {"a blank first line over the limit", "\n" + numberedLines(1, 500), 500},
      {"a blank first line within it", "\n" + numberedLines(1, 499), 500},
      {"last line without a line feed", numberedLines(1, 500) + "tail", 500},
      {"only blank lines", std::string(800, '\n'), 500},
      {"blank lines and spaces", "  \n\t\n \r\n", 2},
      {"lines longer than the read block",
       long_line.substr(0, 70000) + "a\n" + long_line.substr(0, 5000) + "\n\n" +
           std::string(9000, ' ') + "b\n",
       2},
      {"an over-long line is skipped", "a\n" + long_line + "\nb\n", 500},
      {"an over-long line counts as a line", "a\n" + long_line + "\nb\n", 2},
      {"an over-long newest line", "a\nb\n" + long_line + "\n", 2},
      {"an over-long unended tail", "a\nb\n" + long_line, 1},
      {"the longest entry is kept", "a\n" + longest + "\n", 500},
      {"one byte more is not", "a\n" + longest + "x\n", 500},
      {"spaces do not shorten a line", "a\n " + longest + " \n", 500},
      {"entries of one byte", "a\nb\nc\nd\n", 3},
      {"a line feed alone", "\n", 0},
      {"nothing", "", 0},
  };
  for (const Case& c : cases)
    expectLoadLikeTheReference(c.name, c.text, c.limit, History::kMaxEntry);
}

TEST(History, LoadingFromTheEndAgreesOnRandomTexts) {
  // Short entries and a small entry limit make every boundary common.
  std::mt19937 random(12);
  const char alphabet[] = "ab \t\r\n\n\n";
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 60, ' ');
    for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
    expectLoadLikeTheReference("random text " + std::to_string(round), text, random() % 6,
                               random() % 8 + 1);
  }
}

TEST(History, LoadReadsOnlyTheEndOfALargeFile) {
  const std::string text = numberedLines(1, 100000);
  std::uint64_t lowest = text.size();
  History h(500);
  History::LoadResult r;
  ASSERT_TRUE(h.LoadTail(
      text.size(),
      [&](std::uint64_t offset, char* out, std::size_t n) {
        lowest = std::min(lowest, offset);
        text.copy(out, n, offset);
        return true;
      },
      500, &r));
  EXPECT_TRUE(r.over_limit);
  ASSERT_EQ(h.size(), 500u);
  EXPECT_EQ(h[0], "l99501");
  // The newest 500 lines are about 4 KB: one block holds them.
  EXPECT_GE(lowest, text.size() - History::kLoadBlock);
}

TEST(History, AFailedReadLoadsNothing) {
  const std::string text = numberedLines(1, 100);
  History h(500);
  h.Add("before");
  History::LoadResult r;
  EXPECT_FALSE(h.LoadTail(
      text.size(), [](std::uint64_t offset, char*, std::size_t) { return offset > 500; }, 500, &r,
      64));
  EXPECT_EQ(h.size(), 0u);
}

TEST(History, LoadKeepsTheNewestEntries) {
  History h(2);
  LoadText(&h, 2, "a\n\nb\nc\n");
  EXPECT_EQ(entries(h), (std::vector<std::string>{"b", "c"}));
}

// ------------------------------------------------------------ the file

class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lineedit-history-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/history";
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::filesystem::remove_all(dir_);
  }

  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// The names in the scratch directory (or a directory below it), sorted.
  std::vector<std::string> directory(const std::string& below = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + below)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  /// Runs `body` in a child whose files may grow to `bytes` only (ulimit
  /// -f), so that the limit stays there; true when it returned true.
  static bool underFileSizeLimit(rlim_t bytes, const std::function<bool()>& body) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ino_t inode() const {
    struct stat st {};
    ::stat(path_.c_str(), &st);
    return st.st_ino;
  }

  std::string dir_;
  std::string path_;
  mode_t old_umask_ = 0;
};

// It holds what the user typed, so no umask opens it to others. (It used to
// be created readable by everyone less the umask.)
TEST_F(HistoryFileTest, CreatesAMissingFileForItsOwnerOnly) {
  for (mode_t mask : {mode_t{0}, mode_t{027}}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    std::filesystem::remove(path_);
    History h(500);
    HistoryFile f;
    ASSERT_TRUE(f.Open(path_, 500, &h));
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(h.size(), 0u);
  }
}

TEST_F(HistoryFileTest, AppendsEveryLineWithALineFeed) {
  write("old\n");
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  EXPECT_EQ(entries(h), std::vector<std::string>{"old"});
  f.Append("1 2 +");
  EXPECT_EQ(read(), "old\n") << "written before WritePending";
  f.WritePending();
  EXPECT_EQ(read(), "old\n1 2 +\n");
  f.Append(" 3 ");
  f.Close();  // writes what is pending
  EXPECT_EQ(read(), "old\n1 2 +\n 3 \n");
}

TEST_F(HistoryFileTest, AddsTheMissingLineFeedBeforeTheFirstAppend) {
  write("a\nb");
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  EXPECT_EQ(entries(h), std::vector<std::string>{"a"});
  f.Append("c");
  f.Append("d");
  f.WritePending();
  EXPECT_EQ(read(), "a\nb\nc\nd\n");
}

// Up to the longest entry a line is stored; a longer one (a paste of a data
// file) is dropped. (Piped lines showed this before they kept out of the
// history.)
TEST_F(HistoryFileTest, AppendDropsALineLongerThanAnEntryMayBe) {
  write("old\n");
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  const std::string longest(History::kMaxEntry, '5');
  f.Append("short");
  f.Append(longest);
  f.Append(longest + "6");
  f.Append("after");
  f.Close();
  EXPECT_TRUE(read() == "old\nshort\n" + longest + "\nafter\n");
}

TEST_F(HistoryFileTest, CutsALongFileToItsNewestEntriesAndRewritesIt) {
  // 600 lines: every tenth blank, the others with blanks around them.
  std::string text;
  std::vector<std::string> kept;
  for (int i = 1; i <= 600; ++i) {
    if (i % 10 == 0) {
      text += "   \n";
    } else {
      text += "  entry " + std::to_string(i) + "\t\n";
      kept.push_back("entry " + std::to_string(i));
    }
  }
  kept.erase(kept.begin(), kept.end() - 500);
  write(text);
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  EXPECT_EQ(entries(h), kept);
  std::string expected;
  for (const std::string& e : kept) expected += e + "\n";
  EXPECT_EQ(read(), expected);
  EXPECT_EQ(directory(), std::vector<std::string>{"history"});
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Later lines go to the new file.
  f.Append("next");
  f.WritePending();
  EXPECT_EQ(read(), expected + "next\n");
}

// The file that a rewrite replaced is closed beside the caller (its close
// frees the blocks of a huge file), but its lock is given up at once, and
// it is closed for good by WaitForReplaced and by Close.
TEST_F(HistoryFileTest, TheReplacedFileIsClosedAfterItsLockIsGivenUp) {
  auto openFiles = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  std::string text;
  for (int i = 0; i < 600; ++i) text += std::to_string(i) + "\n";
  for (bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "WaitForReplaced" : "Close");
    write(text);
    // Another session's view of the old file, to try its lock.
    const int old_file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_file, 0);
    const std::size_t before = openFiles();
    {
      History h(500);
      HistoryFile f;
      ASSERT_TRUE(f.Open(path_, 500, &h));
      EXPECT_EQ(::flock(old_file, LOCK_EX | LOCK_NB), 0);
      ::flock(old_file, LOCK_UN);
      if (wait) {
        f.WaitForReplaced();
        EXPECT_EQ(openFiles(), before + 1);  // the new file only
      }
      f.Append("next");
      f.Close();
      EXPECT_EQ(openFiles(), before);
    }
    ::close(old_file);
    const std::string now = read();
    EXPECT_TRUE(now.starts_with("100\n")) << now.substr(0, 10);
    EXPECT_TRUE(now.ends_with("599\nnext\n"));
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 501);
  }
}

TEST_F(HistoryFileTest, LeavesAFileOfExactlyTheLimitAlone) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += i % 7 == 0 ? " \n" : " line " + std::to_string(i) + "\n";
  write(text);
  ino_t before = inode();
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  EXPECT_EQ(read(), text);
  EXPECT_EQ(inode(), before);
}

TEST_F(HistoryFileTest, BlankLinesCountTowardsTheRewrite) {
  std::string text = "\n\n";
  for (int i = 0; i < 499; ++i) text += "l" + std::to_string(i) + "\n";
  write(text);  // 501 lines, 499 entries
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  EXPECT_EQ(h.size(), 499u);
  EXPECT_EQ(read(), text.substr(2));
}

// A name too long for the temporary file's suffix makes the rewrite fail
// even for root.
TEST_F(HistoryFileTest, KeepsTheOldFileWhenTheTemporaryOneCannotBeMade) {
  path_ = dir_ + "/" + std::string(250, 'h');
  std::string text;
  for (int i = 0; i < 3; ++i) text += "x" + std::to_string(i) + "\n";
  write(text);
  History h(2);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 2, &h));
  EXPECT_EQ(entries(h), (std::vector<std::string>{"x1", "x2"}));
  f.Append("y");
  f.WritePending();
  EXPECT_EQ(read(), text + "y\n");
  EXPECT_EQ(directory(), std::vector<std::string>{path_.substr(dir_.size() + 1)});
}

// The temporary file once had one fixed name, followed when it was a link
// and stuck when it was a FIFO. Whatever lies at that name now stays as it
// is, and the rewrite goes ahead.
TEST_F(HistoryFileTest, WhatLiesAtTheOldTemporaryNameIsLeftAlone) {
  const std::string tmp = path_ + ".tmp";
  const std::string victim = dir_ + "/victim.txt";
  struct Case {
    const char* name;
    std::function<void()> make;
    mode_t type;
  } cases[] = {
      {"a link to another file", [&] { ASSERT_EQ(::symlink(victim.c_str(), tmp.c_str()), 0); },
       S_IFLNK},
      {"a dangling link", [&] { ASSERT_EQ(::symlink((dir_ + "/none").c_str(), tmp.c_str()), 0); },
       S_IFLNK},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); }, S_IFIFO},
      {"a directory", [&] { ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0); }, S_IFDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp);
    std::ofstream(victim) << "victim\n";
    write("x0\nx1\nx2\n");
    c.make();
    // Both runs find one line too many and rewrite.
    for (int run = 0; run < 2; ++run) {
      History h(2);
      HistoryFile f;
      ASSERT_TRUE(f.Open(path_, 2, &h));
      f.Append("y" + std::to_string(run));
      f.Close();
    }
    EXPECT_EQ(read(), "x2\ny0\ny1\n");
    struct stat st {};
    ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    std::ifstream in(victim);
    std::string victim_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(victim_text, "victim\n");
    std::filesystem::remove(dir_ + "/none");
    EXPECT_EQ(directory(), (std::vector<std::string>{"history", "history.tmp", "victim.txt"}));
  }
}

// A dot-file setup: the history file is a link into another directory. The
// rewrite replaces the link's target, and later lines reach it.
TEST_F(HistoryFileTest, ARewriteKeepsASymbolicLinkAndFillsItsTarget) {
  ASSERT_EQ(::mkdir((dir_ + "/dotfiles").c_str(), 0700), 0);
  const std::string target = dir_ + "/dotfiles/kalk-history";
  std::ofstream(target) << "x0\nx1\nx2\n";
  ASSERT_EQ(::symlink("dotfiles/kalk-history", path_.c_str()), 0);
  History h(2);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 2, &h));
  f.Append("y");
  f.Close();
  struct stat st {};
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read(), "x1\nx2\ny\n");
  EXPECT_EQ(directory(), (std::vector<std::string>{"dotfiles", "history"}));
  EXPECT_EQ(directory("/dotfiles"), std::vector<std::string>{"kalk-history"});
}

TEST_F(HistoryFileTest, ARewriteKeepsTheModeAndTheOwner) {
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0666}}) {
    SCOPED_TRACE(mode);
    write("x0\nx1\nx2\n");
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    // Only root can give a file away; others keep their own files.
    const bool give_away = ::geteuid() == 0;
    if (give_away) {
      ASSERT_EQ(::chown(path_.c_str(), 4321, 4322), 0);
    }
    const ino_t before = inode();
    History h(2);
    HistoryFile f;
    ASSERT_TRUE(f.Open(path_, 2, &h));
    f.Close();
    EXPECT_NE(inode(), before) << "not rewritten";
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (give_away) {
      EXPECT_EQ(st.st_uid, 4321u);
      EXPECT_EQ(st.st_gid, 4322u);
    }
  }
}

// Another start rewrote the file while this one had it open: the next line
// goes to the new file, not to the one that is gone.
TEST_F(HistoryFileTest, FollowsAFileReplacedByAnotherProcess) {
  write("x0\nx1\n");
  History first_history(2);
  HistoryFile first;
  ASSERT_TRUE(first.Open(path_, 2, &first_history));
  first.Append("a0");
  first.WritePending();  // now three lines
  History second_history(2);
  HistoryFile second;
  ASSERT_TRUE(second.Open(path_, 2, &second_history));  // rewrites
  EXPECT_EQ(read(), "x1\na0\n");
  first.Append("a1");
  first.WritePending();
  second.Append("b0");
  second.WritePending();
  first.Append("a2");
  first.Close();
  EXPECT_EQ(read(), "x1\na0\na1\nb0\na2\n");
}

// A file size limit (ulimit -f) makes the rewrite's write fail: the old file
// stays in use whole, no partial copy is left, and appends past the limit
// fail quietly. In a child, so that the limit stays there.
TEST_F(HistoryFileTest, AFileSizeLimitLeavesTheOldFileAsItWas) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "entry " + std::to_string(i) + "\n";
  write(text);
  EXPECT_TRUE(underFileSizeLimit(4000, [&] {
    History h(500);
    HistoryFile f;
    bool opened = f.Open(path_, 500, &h);
    f.Append("one more");
    f.Close();
    return opened && h.size() == 500 && h[499] == "entry 599";
  }));
  EXPECT_EQ(read(), text);
  EXPECT_EQ(directory(), std::vector<std::string>{"history"});
}

// An append that the disk cannot take whole (here a file size limit cuts
// it, as a full disk would) is taken back: the file ends as it did, with
// no part of the line left to become an entry of the next start, and a
// later append that fits goes on from there. A last line that another
// program wrote without its line feed stays, and gets one with that
// append. In a child, so that the limit stays there.
TEST_F(HistoryFileTest, AnAppendThatDoesNotFitIsTakenBack) {
  const std::string too_long(3000, '7');
  for (const std::string before : {"old\n", "a\nb"}) {
    SCOPED_TRACE(before);
    write(before);
    EXPECT_TRUE(underFileSizeLimit(1000, [&] {
      History h(500);
      HistoryFile f;
      bool opened = f.Open(path_, 500, &h);
      f.Append("1 2 +");
      f.Append(too_long);
      f.WritePending();
      f.Append("3 4 x");
      f.Close();
      return opened;
    }));
    EXPECT_EQ(read(), before + (before.back() == '\n' ? "" : "\n") + "3 4 x\n");
  }
}

// Several processes start, append line by line and end, over and over, on
// one history file that keeps passing the limit, so that starts rewrite it
// while others append. Appends and rewrites are serialised, so the file is
// always the newest part of one sequence of all lines appended: each
// writer's lines that remain are its newest ones, none missing among them
// and none twice, and lines can only be gone from a file holding the limit.
TEST_F(HistoryFileTest, ProcessesSharingTheFileLoseAndDoubleNothing) {
  constexpr int kWriters = 4, kRounds = 12, kPerRound = 25;
  constexpr std::size_t kLimit = 500;
  constexpr int kSeed = 600;
  std::string seed;
  for (int i = 0; i < kSeed; ++i)
    seed += "w" + std::to_string(kWriters) + " " + std::to_string(i) + "\n";
  write(seed);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::minstd_rand random(static_cast<unsigned>(w) + 1);
      int next = 0;
      for (int round = 0; round < kRounds; ++round) {
        History h(kLimit);
        HistoryFile f;
        if (!f.Open(path_, kLimit, &h)) ::_exit(1);
        for (int i = 0; i < kPerRound; ++i) {
          f.Append("w" + std::to_string(w) + " " + std::to_string(next++));
          f.WritePending();
          ::usleep(static_cast<useconds_t>(random() % 400));
        }
        f.Close();
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  // Writer kWriters is the seed, older than every appended line.
  const int last[kWriters + 1] = {kRounds * kPerRound - 1, kRounds * kPerRound - 1,
                                  kRounds * kPerRound - 1, kRounds * kPerRound - 1, kSeed - 1};
  std::vector<std::vector<int>> seen(kWriters + 1);
  std::istringstream file(read());
  std::string line;
  std::size_t lines = 0;
  while (std::getline(file, line)) {
    ++lines;
    int w = -1, n = -1;
    char rest = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "w%d %d%c", &w, &n, &rest), 2) << "a broken line: " << line;
    ASSERT_TRUE(w >= 0 && w <= kWriters && n >= 0 && n <= last[w]) << line;
    seen[static_cast<std::size_t>(w)].push_back(n);
  }
  bool any_gone = false;
  for (int w = 0; w <= kWriters; ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    const std::vector<int>& got = seen[static_cast<std::size_t>(w)];
    std::vector<int> want;
    const int first = got.empty() ? last[w] + 1 : got.front();
    for (int n = first; n <= last[w]; ++n) want.push_back(n);
    EXPECT_EQ(got, want) << "lines missing, doubled or out of order";
    any_gone = any_gone || first > 0;
  }
  if (any_gone) {
    EXPECT_GE(lines, kLimit);
  }
}

TEST_F(HistoryFileTest, AFileThatCannotBeOpenedLeavesTheHistoryInMemory) {
  std::filesystem::create_directory(path_);  // a directory opens for reading only
  History h(500);
  HistoryFile f;
  EXPECT_FALSE(f.Open(path_, 500, &h));
  f.Append("1");  // dropped, without trouble
  f.WritePending();
  f.Close();
  EXPECT_TRUE(std::filesystem::is_empty(path_)) << "written into the directory";
  EXPECT_FALSE(f.Open(dir_ + "/missing/history", 500, &h));
}

// Two sessions append to one file at the same time, one line per write as
// the editor does for typed lines. Long lines would show a writer that splits
// them. 250 lines each keep the file within the limit, so neither open
// rewrites it. (Two piped kalk processes showed this before piped lines kept
// out of the history.)
TEST_F(HistoryFileTest, TwoWritersAppendWholeLines) {
  constexpr int kLines = 250;
  const std::string padding(3000, ' ');
  auto lineOf = [&](int writer, int i) {
    return std::to_string(writer) + padding + std::to_string(i) + " +";
  };
  auto session = [&](int writer) {
    History h(500);
    HistoryFile f;
    ASSERT_TRUE(f.Open(path_, 500, &h));
    for (int i = 0; i < kLines; ++i) {
      f.Append(lineOf(writer, i));
      f.WritePending();
    }
  };
  std::thread first(session, 1), second(session, 2);
  first.join();
  second.join();
  // Every line is one whole appended line, each writer's in their order,
  // and none is missing.
  std::istringstream file(read());
  int next[2] = {0, 0};
  std::string line;
  int count = 0;
  while (std::getline(file, line)) {
    ++count;
    bool matched = false;
    for (int w = 0; w < 2 && !matched; ++w) {
      if (next[w] < kLines && line == lineOf(w + 1, next[w])) {
        ++next[w];
        matched = true;
      }
    }
    ASSERT_TRUE(matched) << "line " << count << " is no whole line in order: " << line.substr(0, 40)
                         << "... (" << line.size() << " bytes)";
  }
  EXPECT_EQ(next[0], kLines);
  EXPECT_EQ(next[1], kLines);
}

}  // namespace
}  // namespace lineedit
