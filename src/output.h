// The one way the calculator's text leaves it: whole lines, each in one
// write, so that an unbuffered stream never shows half of one, and every
// trace with the same "DEBUG(<who>): " prefix. The calculator, its stack and
// the interpreter each hold a Sink for the same stream.
// Calculator's thread only: the stream's own lock is skipped.
#pragma once

#include <cstdio>
#include <string_view>

namespace kalk {

/// A stream that takes lines. A plain handle: copies write to the same stream.
class Sink {
 public:
  /// A stream is a sink, so that a caller may hand either.
  Sink(std::FILE* file) : file_(file) {}  // NOLINT(google-explicit-constructor)

  std::FILE* file() const { return file_; }
  /// Writes `text`, whole lines, in one write.
  void Write(std::string_view text) const { fwrite_unlocked(text.data(), 1, text.size(), file_); }
  /// Writes a short line built in place byte by byte into the stream's
  /// buffer, which costs less than one write call for a few bytes.
  void WriteShort(const char* begin, const char* end) const {
    for (const char* c = begin; c < end; ++c) putc_unlocked(*c, file_);
  }
  /// Writes "DEBUG(<who>): <message>" and a line feed, in one write.
  void Trace(std::string_view who, std::string_view message) const;
  /// Hands what was written so far to the system, as before a message that
  /// goes to another stream.
  void Flush() const { std::fflush(file_); }

  bool operator==(const Sink&) const = default;

 private:
  std::FILE* file_;
};

}  // namespace kalk
