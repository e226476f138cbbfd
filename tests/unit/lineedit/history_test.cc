#include "lineedit/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
      {"1 2 +", true}, {"1 2 +", false}, {"", false},  {"3", true},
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
  EXPECT_TRUE(none.empty());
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
      // Repeats in the file stay: only accepted lines are checked.
      {"x\nx\n", {"x", "x"}, 2, true},
      {"\xc2\xbb  \n", {"\xc2\xbb"}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    History h(500);
    History::LoadResult r = h.Load(c.text);
    EXPECT_EQ(entries(h), c.entries);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.ends_with_line_feed, c.ends_with_line_feed);
  }
}

TEST(History, LoadKeepsTheNewestEntries) {
  History h(2);
  h.Load("a\n\nb\nc\n");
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
  ino_t inode() const {
    struct stat st{};
    ::stat(path_.c_str(), &st);
    return st.st_ino;
  }

  std::string dir_;
  std::string path_;
  mode_t old_umask_ = 0;
};

TEST_F(HistoryFileTest, CreatesAMissingFileReadableAndWritableByAllLessTheUmask) {
  ::umask(027);
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  struct stat st{};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(h.empty());
}

TEST_F(HistoryFileTest, AppendsEveryLineWithALineFeed) {
  write("old\n");
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  EXPECT_EQ(entries(h), std::vector<std::string>{"old"});
  f.Append("1 2 +");
  EXPECT_TRUE(f.has_pending());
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

// A long line (a paste) is written at once, behind what was queued before it.
TEST_F(HistoryFileTest, WritesALongLineAtOnceAfterTheQueuedOnes) {
  write("old\n");
  History h(500);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 500, &h));
  const std::string big(HistoryFile::kDirectAppend, '5');
  f.Append("short");
  f.Append(big);
  EXPECT_FALSE(f.has_pending());
  EXPECT_TRUE(read() == "old\nshort\n" + big + "\n");
  f.Append("after");
  f.Close();
  EXPECT_TRUE(read() == "old\nshort\n" + big + "\nafter\n");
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
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  struct stat st{};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Later lines go to the new file.
  f.Append("next");
  f.WritePending();
  EXPECT_EQ(read(), expected + "next\n");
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

TEST_F(HistoryFileTest, KeepsTheOldFileWhenTheTemporaryOneCannotBeMade) {
  std::string text;
  for (int i = 0; i < 3; ++i) text += "x" + std::to_string(i) + "\n";
  write(text);
  std::filesystem::create_directory(path_ + ".tmp");
  History h(2);
  HistoryFile f;
  ASSERT_TRUE(f.Open(path_, 2, &h));
  EXPECT_EQ(entries(h), (std::vector<std::string>{"x1", "x2"}));
  f.Append("y");
  f.WritePending();
  EXPECT_EQ(read(), text + "y\n");
}

TEST_F(HistoryFileTest, AFileThatCannotBeOpenedLeavesTheHistoryInMemory) {
  std::filesystem::create_directory(path_);  // a directory opens for reading only
  History h(500);
  HistoryFile f;
  EXPECT_FALSE(f.Open(path_, 500, &h));
  EXPECT_FALSE(f.is_open());
  f.Append("1");  // dropped, without trouble
  EXPECT_FALSE(f.has_pending());
  f.WritePending();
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
  auto lineOf = [&](int writer, int i) { return std::to_string(writer) + padding + std::to_string(i) + " +"; };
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
    ASSERT_TRUE(matched) << "line " << count << " is no whole line in order: " << line.substr(0, 40) << "... ("
                         << line.size() << " bytes)";
  }
  EXPECT_EQ(next[0], kLines);
  EXPECT_EQ(next[1], kLines);
}

}  // namespace
}  // namespace lineedit
