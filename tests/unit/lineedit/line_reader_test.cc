// The reader of plain lines on byte streams that a fake source hands over in
// pieces: every stream of the table is split at every offset (and short ones
// at every pair of offsets), since a line end, a carriage return and line
// feed pair or the end of input can each fall on the edge of a read.
#include "lineedit/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lineedit {
namespace {

/// Hands out its pieces in order, as much of each as a read has room for,
/// then ends the input, or fails with `error` when that is not 0. A piece
/// marked `stop` makes one read return kStopped first.
class PieceSource final : public ByteSource {
 public:
  struct Piece {
    std::string bytes;
    bool stop = false;
  };
  explicit PieceSource(std::vector<Piece> pieces, int error = 0)
      : pieces_(std::move(pieces)), error_(error) {}

  long ReadBytes(char* buf, std::size_t size) override {
    ++reads;
    while (next_ < pieces_.size() && pieces_[next_].bytes.size() == at_ && !pieces_[next_].stop) {
      ++next_;
      at_ = 0;
    }
    if (next_ == pieces_.size()) {
      if (error_ == 0) return 0;
      errno = error_;
      return kFailed;
    }
    Piece& piece = pieces_[next_];
    if (piece.stop) {
      piece.stop = false;
      return kStopped;
    }
    const std::size_t n = std::min(size, piece.bytes.size() - at_);
    piece.bytes.copy(buf, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

  int reads = 0;

 private:
  std::vector<Piece> pieces_;
  int error_;
  std::size_t next_ = 0, at_ = 0;
};

struct Line {
  std::string text;
  std::uint64_t number;
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << '"' << line.text << "\" #" << line.number;
}

/// Every line the reader gives, with LineNumber after each, until Next
/// says no more.
std::vector<Line> readAll(LineReader* reader) {
  std::vector<Line> lines;
  for (std::string_view line = reader->Next(); line.data() != nullptr; line = reader->Next()) {
    lines.push_back({std::string(line), reader->LineNumber()});
  }
  return lines;
}

/// The lines of `bytes` and their numbers, worked out the slow way: a line
/// ends at each line feed or carriage return, and its number counts the
/// line ends up to its own but the line feeds that follow a carriage return.
std::vector<Line> expectedLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::string line;
  std::uint64_t ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') {
      line.push_back(c);
      continue;
    }
    if (!(c == '\n' && i > 0 && bytes[i - 1] == '\r')) ++ends;
    lines.push_back({line, ends});
    line.clear();
  }
  if (!line.empty()) lines.push_back({line, ends + 1});
  return lines;
}

struct Stream {
  const char* name;
  std::string bytes;
  std::vector<Line> lines;
};

const std::vector<Stream>& streams() {
  static const std::vector<Stream> all = {
      {"nothing", "", {}},
      {"one line without its end", "a", {{"a", 1}}},
      {"line feeds", "a\nbb\n", {{"a", 1}, {"bb", 2}}},
      {"a last line without its end", "a\nb", {{"a", 1}, {"b", 2}}},
      {"empty lines", "\n\n", {{"", 1}, {"", 2}}},
      {"carriage returns", "a\rb\r", {{"a", 1}, {"b", 2}}},
      // The empty line between a carriage return and its line feed is
      // handed out, with the number of the line before it.
      {"carriage return and line feed pairs", "a\r\nb\r\n", {{"a", 1}, {"", 1}, {"b", 2}, {"", 2}}},
      {"a pair and a lone carriage return", "\r\r\n", {{"", 1}, {"", 2}, {"", 2}}},
      {"a line feed before a carriage return", "a\n\rb", {{"a", 1}, {"", 2}, {"b", 3}}},
      {"a carriage return last", "x\r", {{"x", 1}}},
      {"every kind of end",
       "1\r\n22\n\n333 +\rlast",
       {{"1", 1}, {"", 1}, {"22", 2}, {"", 3}, {"333 +", 4}, {"last", 5}}},
      {"bytes that are no line end",
       std::string("a\0b\x0b\x8a\x8d\n", 7),
       {{std::string("a\0b\x0b\x8a\x8d", 6), 1}}},
      {"a line longer than a scan of short lines",
       std::string(70, 'x') + "\r\n" + std::string(17, 'y'),
       {{std::string(70, 'x'), 1}, {"", 1}, {std::string(17, 'y'), 2}}},
  };
  return all;
}

TEST(LineReader, TheTableAgreesWithTheSlowWay) {
  for (const Stream& s : streams()) EXPECT_EQ(expectedLines(s.bytes), s.lines) << s.name;
}

TEST(LineReader, GivesTheLinesWhereverTheReadsEnd) {
  for (const Stream& s : streams()) {
    const std::size_t n = s.bytes.size();
    for (std::size_t i = 0; i <= n; ++i) {
      for (std::size_t j = i; j <= n; ++j) {
        if (n > 24 && j != i) continue;  // a long stream is split once
        PieceSource source(
            {{s.bytes.substr(0, i)}, {s.bytes.substr(i, j - i)}, {s.bytes.substr(j)}});
        LineReader reader(&source);
        EXPECT_EQ(readAll(&reader), s.lines) << s.name << ", split at " << i << " and " << j;
        EXPECT_EQ(reader.ReadError(), 0);
        EXPECT_EQ(reader.Next().data(), nullptr) << "the end of input stays";
      }
    }
    // One byte at a time.
    std::vector<PieceSource::Piece> bytes;
    for (char c : s.bytes) bytes.push_back({std::string(1, c)});
    PieceSource source(bytes);
    LineReader reader(&source);
    EXPECT_EQ(readAll(&reader), s.lines) << s.name << ", a byte at a time";
  }
}

// A failed read ends the input as its end does, and tells why; the lines
// before it, a last one without its line end too, are handed out first.
TEST(LineReader, AFailedReadEndsTheInputAndTellsWhy) {
  for (const Stream& s : streams()) {
    PieceSource source({{s.bytes}}, EISDIR);
    LineReader reader(&source);
    EXPECT_EQ(readAll(&reader), s.lines) << s.name;
    EXPECT_EQ(reader.ReadError(), EISDIR) << s.name;
  }
}

// A stop (a Close of the editor) gives no line and ends nothing: the next
// call goes on where the input was.
TEST(LineReader, AStopKeepsTheLinesThatWait) {
  PieceSource source({{"a\nb"}, {"", true}, {"c\r"}, {"", true}, {"\nd"}});
  LineReader reader(&source);
  EXPECT_EQ(readAll(&reader), (std::vector<Line>{{"a", 1}}));
  EXPECT_EQ(readAll(&reader), (std::vector<Line>{{"bc", 2}}));
  EXPECT_EQ(readAll(&reader), (std::vector<Line>{{"", 2}, {"d", 3}}));
}

// Many lines of every kind over several buffers' worth of input, in reads
// of random sizes: the buffer moves its unfinished line to the front and
// grows for a long one without losing or numbering wrong a line.
TEST(LineReader, LinesAcrossManyBuffersInReadsOfAnySize) {
  std::mt19937 random(7);
  const char* const ends[] = {"\n", "\r", "\r\n", "\n\r"};
  std::string bytes;
  while (bytes.size() < 700000) {
    const std::size_t length = random() % 8 == 0 ? random() % 200000 : random() % 40;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    bytes += ends[random() % 4];
  }
  bytes += "last";
  const std::vector<Line> expected = expectedLines(bytes);
  for (int round = 0; round < 4; ++round) {
    std::vector<PieceSource::Piece> pieces;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::min(bytes.size() - at, std::size_t{1} + random() % 150000);
      pieces.push_back({bytes.substr(at, n)});
      at += n;
    }
    PieceSource source(pieces);
    LineReader reader(&source);
    const std::vector<Line> lines = readAll(&reader);
    ASSERT_EQ(lines.size(), expected.size()) << "round " << round;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i], expected[i]) << "round " << round << ", line " << i;
    }
  }
}

}  // namespace
}  // namespace lineedit
