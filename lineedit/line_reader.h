// Lines of input that is not edited: a pipe, a file, or a terminal's own
// cooked lines. Bytes come in blocks from a ByteSource into one buffer, and
// each line is handed out as a view into it; lines end at a line feed or a
// carriage return, and are numbered as the file has them. Pure logic: the
// source does the reading and the waiting. One thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lineedit {

/// Where a LineReader's bytes come from.
class ByteSource {
 public:
  /// Returned by ReadBytes: the read failed, errno tells why.
  static constexpr long kFailed = -1;
  /// Returned by ReadBytes: stop reading without ending the input (the editor
  /// was closed); the lines that wait are kept.
  static constexpr long kStopped = -2;

  /// Fills up to `size` bytes of `buf`, waiting for them if need be; returns
  /// the count, 0 at the end of input, or kFailed or kStopped.
  virtual long ReadBytes(char* buf, std::size_t size) = 0;

 protected:
  ~ByteSource() = default;
};

class LineReader {
 public:
  /// Reads from *source, which must outlive the reader.
  explicit LineReader(ByteSource* source) : source_(source) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line without its line end, valid until the next call; a last
  /// line without a line end counts too. A view whose data() is null when
  /// there is none: at the end of input, when the source stopped, or when
  /// no memory can be had for a longer line (the input then ends there).
  /// A view rather than a flag and an out-parameter, so that the line stays
  /// in registers on the way to the caller.
  [[gnu::always_inline]] std::string_view Next() {
    std::string_view line = takeBuffered();
    return line.data() != nullptr ? line : fill();
  }

  /// The number of the line handed out last, counting from 1 (0 before the
  /// first), as an editor or sed counts lines: a carriage return and line
  /// feed end one line, though the empty line between them is handed out.
  std::uint64_t LineNumber() const { return line_number_ + (begin_ == cr_lf_); }
  /// The errno value of the read that failed and so ended the input; 0
  /// when it ended as input ends.
  int ReadError() const { return read_error_; }

 private:
  /// Hands out the next whole line that waits in the buffer, if there is
  /// one. Inline: most lines of a pipe already wait whole in the buffer.
  [[gnu::always_inline]] inline std::string_view takeBuffered();
  /// Next when no whole line waits in the buffer: reads more input.
  [[gnu::noinline]] std::string_view fill();
  /// A line handed out now ended with a carriage return at scan_.
  [[gnu::noinline]] void countCarriageReturn();

  struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
  };

  ByteSource* source_;
  // The bytes [begin_, end_) of buf_ are not handed out yet; bytes before
  // scan_ hold no line end. malloc'ed, so that realloc can grow it in place.
  std::unique_ptr<char, FreeBuffer> buf_;
  std::size_t cap_ = 0, begin_ = 0, end_ = 0, scan_ = 0;
  bool input_ended_ = false;
  int read_error_ = 0;
  // Lines handed out, less one for each carriage return and line feed pair
  // that the numbers count as one line end: the empty line between them is
  // handed out but ends no line of the file. A pair seen when its first line
  // is handed out is taken off at once, and that line (which ends at cr_lf_)
  // counts one more while it is the last one handed out.
  std::uint64_t line_number_ = 0;
  std::size_t cr_lf_ = SIZE_MAX;
  bool cr_at_end_ = false;  ///< the last byte read ended a line with a carriage return
};

namespace line_reader_detail {

// The first line feed or carriage return in [p, end) for a long line, once
// its first bytes hold none: memchr runs far faster there.
const char* FindLongLineEnd(const char* p, const char* end);

// The first line feed or carriage return in [p, end), or end. Piped lines
// are mostly short: a few bytes at a time find their end sooner than two
// memchr calls would, and memchr takes over for a long line. In the header,
// so that the reading of a buffered line inlines into its caller.
[[gnu::always_inline]] inline const char* FindLineEnd(const char* p, const char* end) {
  const char* const short_end = end - p > 64 ? p + 64 : end;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the instructions.
  for (; short_end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (hits != 0) return p + std::countr_zero(hits);
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    for (; short_end - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      // The high bit of each byte below 14, which LF and CR are; only the
      // lowest one is exact, so the bytes from there on are looked at one by one.
      const std::uint64_t low = (word - kOnes * 14) & ~word & kHighs;
      if (low == 0) continue;
      for (const char* q = p + std::countr_zero(low) / 8; q < p + 8; ++q) {
        if (*q == '\n' || *q == '\r') return q;
      }
    }
  }
  for (; p < short_end; ++p) {
    if (*p == '\n' || *p == '\r') return p;
  }
  return p == end ? end : FindLongLineEnd(p, end);
}

}  // namespace line_reader_detail

inline std::string_view LineReader::takeBuffered() {
  if (scan_ >= end_) return {};
  const char* data = buf_.get();
  scan_ =
      static_cast<std::size_t>(line_reader_detail::FindLineEnd(data + scan_, data + end_) - data);
  if (scan_ >= end_) return {};
  std::string_view line(data + begin_, scan_ - begin_);
  ++line_number_;
  if (data[scan_] == '\r') [[unlikely]]
    countCarriageReturn();
  begin_ = scan_ = scan_ + 1;
  return line;
}

}  // namespace lineedit
