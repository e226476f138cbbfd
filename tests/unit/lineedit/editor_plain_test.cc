// The editor on input that is not a terminal: pipes, files, /dev/null and a
// closed descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lineedit/editor.h"
#include "lineedit/history.h"

namespace lineedit {
namespace {

using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    ASSERT_GT(n, 0);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

class PlainInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lineedit-plain-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    in_read_ = in[0];
    in_write_ = in[1];
    out_read_ = out[0];
    out_write_ = out[1];
    ::fcntl(out_read_, F_SETFL, O_NONBLOCK);
    settings_.prompt = "prompt> ";
    settings_.history_file = dir_ + "/history";
    settings_.input_fd = in_read_;
    settings_.output_fd = out_write_;
  }
  void TearDown() override {
    for (int fd : {in_read_, in_write_, out_read_, out_write_}) {
      if (fd >= 0) ::close(fd);
    }
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<Editor> create() {
    std::string error;
    auto ed = Editor::Create(settings_, &error);
    EXPECT_NE(ed, nullptr) << error;
    return ed;
  }
  void feedAndClose(std::string_view bytes) {
    writeAll(in_write_, bytes);
    ::close(in_write_);
    in_write_ = -1;
  }
  std::vector<std::string> readAll(Editor* ed) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      ReadResult r = ed->Read();
      if (r.status != ReadStatus::kLine) {
        EXPECT_EQ(r.status, ReadStatus::kEof);
        break;
      }
      lines.emplace_back(r.line);
    }
    return lines;
  }
  std::string written() {
    char buf[256];
    ssize_t n = ::read(out_read_, buf, sizeof buf);
    return n > 0 ? std::string(buf, n) : "";
  }

  std::string dir_;
  int in_read_ = -1, in_write_ = -1, out_read_ = -1, out_write_ = -1;
  Settings settings_;
};

TEST_F(PlainInputTest, SplitsLinesAtLineFeedsAndCarriageReturns) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"1 2\n3", {"1 2", "3"}},
      {"1\r\n2\r\n", {"1", "", "2", ""}},
      {"a\rb\n\nc\n", {"a", "b", "", "c"}},
      // No key handling: tabs and control bytes are part of the line.
      {"2\t3 +\n\x04\n\x03x\n", {"2\t3 +", "\x04", "\x03x"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"\x1b[A\x7f\n", {"\x1b[A\x7f"}},
  };
  settings_.lines_above = {"1: 42"};  // for a terminal only
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    settings_.input_fd = in[0];
    settings_.history_file.clear();
    auto ed = create();
    ASSERT_NE(ed, nullptr);
    EXPECT_FALSE(ed->interactive());
    writeAll(in[1], c.input);
    ::close(in[1]);
    EXPECT_EQ(readAll(ed.get()), c.lines);
    EXPECT_EQ(ed->Read().status, ReadStatus::kEof);  // and it stays ended
    ::close(in[0]);
  }
  EXPECT_EQ(written(), "");  // no prompt, no echo, no lines above
}

// Line numbers count as an editor or sed does: a carriage return and line
// feed end one line, and the empty line handed out between them has the
// number of the line before, also when the pair is split between two reads.
TEST_F(PlainInputTest, NumbersLinesAsTheFileHasThem) {
  using Numbered = std::vector<std::pair<std::string, std::uint64_t>>;
  struct Case {
    std::vector<std::string> chunks;  // each written once the lines before are read
    std::vector<std::size_t> lines_per_chunk;
    Numbered lines;
  } cases[] = {
      {{"a\nb\n\nc"}, {4}, {{"a", 1}, {"b", 2}, {"", 3}, {"c", 4}}},
      {{"a\r\nb\r\n"}, {4}, {{"a", 1}, {"", 1}, {"b", 2}, {"", 2}}},
      {{"a\rb\r\r\nc"}, {5}, {{"a", 1}, {"b", 2}, {"", 3}, {"", 3}, {"c", 4}}},
      {{"a\r", "\nb\n"}, {1, 2}, {{"a", 1}, {"", 1}, {"b", 2}}},
      {{"a\r", "b\n"}, {1, 1}, {{"a", 1}, {"b", 2}}},
      {{"a\r", "\r\n"}, {1, 2}, {{"a", 1}, {"", 2}, {"", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunks[0]);
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    settings_.input_fd = in[0];
    settings_.history_file.clear();
    auto ed = create();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->LineNumber(), 0u);
    Numbered got;
    for (std::size_t k = 0; k < c.chunks.size(); ++k) {
      writeAll(in[1], c.chunks[k]);
      if (k + 1 == c.chunks.size()) ::close(in[1]);
      for (std::size_t i = 0; i < c.lines_per_chunk[k]; ++i) {
        ReadResult r = ed->Read();
        ASSERT_EQ(r.status, ReadStatus::kLine);
        got.emplace_back(std::string(r.line), ed->LineNumber());
      }
    }
    EXPECT_EQ(ed->Read().status, ReadStatus::kEof);
    EXPECT_EQ(got, c.lines);
    ::close(in[0]);
  }
}

// Line ends are searched several bytes at a time, and long lines differently
// from short ones: every length up to past the switch, every ending, and
// bytes that differ from a line feed or a carriage return in one bit only.
TEST_F(PlainInputTest, FindsTheLineEndAtEveryPosition) {
  const std::string tricky = "a\x0b\x8a\x0c\x8d\t\x0e\x1a\xff";
  std::string input;
  std::vector<std::string> expected;
  for (std::size_t length = 0; length <= 150; ++length) {
    for (const char* ending : {"\n", "\r", "\r\n"}) {
      std::string line;
      for (std::size_t i = 0; i < length; ++i) line.push_back(tricky[(length + i) % 9]);
      input += line + ending;
      expected.push_back(line);
      if (std::string_view(ending) == "\r\n") expected.emplace_back();
    }
  }
  settings_.history_file.clear();
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  feedAndClose(input);
  std::vector<std::string> lines;
  for (ReadResult r = ed->Read(); r.status == ReadStatus::kLine; r = ed->Read()) {
    lines.emplace_back(r.line);
  }
  EXPECT_EQ(lines, expected);
}

// ReadEach hands over the lines that Read would give, in order: it stops
// where the sink says so (the next call goes on from the next line), and a
// Close made while the sink runs ends it before another line.
TEST_F(PlainInputTest, ReadEachGivesTheLinesOfRead) {
  struct Sink {
    std::vector<std::string> lines;
    std::size_t stop_after = 0;  // 0: never stop
    Editor* close = nullptr;     // closed after the stop_after-th line instead
    bool operator()(std::string_view line) {
      lines.emplace_back(line);
      if (lines.size() != stop_after) return true;
      if (close == nullptr) return false;
      close->Close();
      return true;
    }
  };
  const std::string input = "1\r\n22\n\n333 +\rlast";
  const std::vector<std::string> all{"1", "", "22", "", "333 +", "last"};
  settings_.history_file.clear();
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  feedAndClose(input);
  Sink sink;
  sink.stop_after = 3;
  EXPECT_EQ(ed->ReadEach(sink), ReadStatus::kLine);
  EXPECT_EQ(sink.lines, std::vector<std::string>(all.begin(), all.begin() + 3));
  EXPECT_EQ(ed->Read().line, "");
  sink.stop_after = 0;
  EXPECT_EQ(ed->ReadEach(sink), ReadStatus::kEof);
  EXPECT_EQ(sink.lines.back(), "last");
  EXPECT_EQ(sink.lines.size(), all.size() - 1);

  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  settings_.input_fd = in[0];
  auto closing = create();
  ASSERT_NE(closing, nullptr);
  writeAll(in[1], input);
  ::close(in[1]);
  Sink closed;
  closed.stop_after = 2;
  closed.close = closing.get();
  EXPECT_EQ(closing->ReadEach(closed), ReadStatus::kEof);
  EXPECT_EQ(closed.lines, std::vector<std::string>(all.begin(), all.begin() + 2));
  ::close(in[0]);
}

// Piped lines are not typed, so they stay out of the history: the file is
// neither created, read, trimmed nor appended to, however the editor ends.
// (These runs used to store the lines: in one write per block before a wait,
// at Close and from the destructor, and long ones once like short ones.)
TEST_F(PlainInputTest, PipedLinesLeaveTheHistoryFileAlone) {
  std::string over_the_limit;
  for (int i = 0; i < 600; ++i) over_the_limit += "entry " + std::to_string(i) + "\n";
  const struct Seed {
    const char* name;
    bool exists;
    std::string text;
  } seeds[] = {
      {"missing", false, ""},
      {"one entry", true, "old\n"},
      {"more lines than the limit", true, over_the_limit},
      {"a last line without a line feed", true, "a\nb"},
  };
  enum class End { kClose, kFlushWhileWaiting, kDestructor };
  const std::string big(3 << 20, '7');
  const std::string input = "1 2\n1 2\n\n3\n" + big + "\n" + big + "\n  \nlast";
  const std::vector<std::string> lines{"1 2", "1 2", "", "3", big, big, "  ", "last"};
  for (const Seed& seed : seeds) {
    for (End end : {End::kClose, End::kFlushWhileWaiting, End::kDestructor}) {
      SCOPED_TRACE(std::string(seed.name) + ", ending " + std::to_string(static_cast<int>(end)));
      std::filesystem::remove(settings_.history_file);
      if (seed.exists) std::ofstream(settings_.history_file, std::ios::binary) << seed.text;
      int in[2];
      ASSERT_EQ(::pipe(in), 0);
      settings_.input_fd = in[0];
      {
        auto ed = create();
        ASSERT_NE(ed, nullptr);
        std::thread feeder([&] {
          writeAll(in[1], input);
          if (end != End::kFlushWhileWaiting) ::close(in[1]);
        });
        // With the input still open, the unended last line waits for more.
        const bool wait = end == End::kFlushWhileWaiting;
        std::vector<std::string> got;
        for (std::size_t i = 0; i + (wait ? 1 : 0) < lines.size(); ++i)
          got.emplace_back(ed->Read().line);
        feeder.join();
        if (wait) {
          auto next = std::async(std::launch::async, [&] { return std::string(ed->Read().line); });
          EXPECT_EQ(next.wait_for(50ms), std::future_status::timeout);
          ed->Flush();
          ::close(in[1]);
          ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
          got.push_back(next.get());
        }
        EXPECT_TRUE(got == lines);
        if (end == End::kClose) ed->Close();
      }
      ::close(in[0]);
      EXPECT_EQ(std::filesystem::exists(settings_.history_file), seed.exists);
      if (seed.exists) {
        EXPECT_TRUE(slurp(settings_.history_file) == seed.text);
      }
    }
  }
}

TEST_F(PlainInputTest, CloseFromAnotherThreadReleasesAWaitingRead) {
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  auto read = std::async(std::launch::async, [&] { return ed->Read().status; });
  EXPECT_EQ(read.wait_for(100ms), std::future_status::timeout);
  ed->Close();
  ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(read.get(), ReadStatus::kEof);
  writeAll(in_write_, "late\n");
  EXPECT_EQ(ed->Read().status, ReadStatus::kEof);
  ed->Close();  // again: harmless
  EXPECT_EQ(ed->Read().status, ReadStatus::kEof);
}

TEST_F(PlainInputTest, AClosedDescriptorIsEmptyInput) {
  // The editor's own pipe would take the freed number: it must not be read.
  ::close(in_read_);
  settings_.input_fd = in_read_;
  in_read_ = -1;
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  EXPECT_FALSE(ed->interactive());
  auto read = std::async(std::launch::async, [&] { return ed->Read().status; });
  ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(read.get(), ReadStatus::kEof);
}

TEST_F(PlainInputTest, TheNullDeviceIsEmptyInput) {
  int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  settings_.input_fd = null;
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  EXPECT_FALSE(ed->interactive());
  EXPECT_EQ(ed->Read().status, ReadStatus::kEof);
  ::close(null);
}

TEST_F(PlainInputTest, ReadsAHundredMegabyteLine) {
  settings_.save_history = false;
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  const std::size_t size = 100u << 20;
  std::thread writer([&] {
    std::string chunk(1 << 20, 'x');
    chunk[7] = '\t';
    for (std::size_t i = 0; i < size / chunk.size(); ++i) writeAll(in_write_, chunk);
    feedAndClose("\nend");
  });
  ReadResult r = ed->Read();
  ASSERT_EQ(r.status, ReadStatus::kLine);
  EXPECT_EQ(r.line.size(), size);
  EXPECT_EQ(r.line.substr(0, 9), "xxxxxxx\tx");
  EXPECT_EQ(r.line.find_first_not_of("x\t"), std::string_view::npos);
  EXPECT_EQ(ed->Read().line, "end");
  EXPECT_EQ(ed->Read().status, ReadStatus::kEof);
  writer.join();
}

TEST(EditorCreate, AnUnopenableHistoryFileIsNoError) {
  Settings s;
  s.history_file = "/nonexistent-dir/for/history";
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  s.input_fd = in[0];
  ::close(in[1]);
  std::string error;
  auto ed = Editor::Create(s, &error);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ed->Read().status, ReadStatus::kEof);
  ::close(in[0]);
}

}  // namespace
}  // namespace lineedit

namespace lineedit {
namespace {

TEST_F(PlainInputTest, CallsBeforeWaitOnlyWhenTheReaderMayBlock) {
  int waits = 0;
  settings_.before_wait = [&waits] { ++waits; };
  auto ed = create();
  ASSERT_NE(ed, nullptr);
  writeAll(in_write_, "a\nb\n");
  ASSERT_EQ(ed->Read().line, "a");
  EXPECT_EQ(waits, 1);
  ASSERT_EQ(ed->Read().line, "b");  // from the same block: no wait
  EXPECT_EQ(waits, 1);
  feedAndClose("c");
  ASSERT_EQ(ed->Read().line, "c");
  EXPECT_EQ(waits, 3);  // once for "c", once more to learn that it is the last line
}

}  // namespace
}  // namespace lineedit
