#include "lineedit/line_reader.h"

#include <cerrno>

namespace lineedit {

namespace {

// Reads are asked for at least this much room.
constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kInitialBuffer = 2 * kBlock;

}  // namespace

namespace line_reader_detail {

const char* FindLongLineEnd(const char* p, const char* end) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
  return cr != nullptr ? static_cast<const char*>(cr) : stop;
}

}  // namespace line_reader_detail

void LineReader::countCarriageReturn() {
  if (scan_ + 1 == end_) {
    cr_at_end_ = true;  // the next read tells
  } else if (buf_.get()[scan_ + 1] == '\n') {
    --line_number_;
    cr_lf_ = scan_ + 1;
  }
}

std::string_view LineReader::fill() {
  if (!buf_) {
    auto* p = static_cast<char*>(std::malloc(kInitialBuffer));
    if (p == nullptr) return {};
    cap_ = kInitialBuffer;
    buf_.reset(p);
  }
  for (;;) {
    std::string_view line = takeBuffered();
    if (line.data() != nullptr) return line;
    if (input_ended_) {
      if (begin_ == end_) return {};
      line = std::string_view(buf_.get() + begin_, end_ - begin_);
      begin_ = scan_ = end_;
      ++line_number_;
      return line;
    }
    if (cap_ - end_ < kBlock) {
      // Move the unfinished line to the front; grow only for a long line.
      std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
      cr_lf_ = SIZE_MAX;
      end_ -= begin_;
      scan_ -= begin_;
      begin_ = 0;
      if (cap_ - end_ < kBlock) {
        // realloc moves a large block by remapping it, so a long line never
        // needs its old and new buffer at once.
        std::size_t cap = cap_ * 2;
        auto* bigger = static_cast<char*>(std::realloc(buf_.get(), cap));
        if (bigger == nullptr) {
          // Out of memory: the input ends, failed, rather than the process,
          // and the unfinished line is no line.
          input_ended_ = true;
          read_error_ = ENOMEM;
          begin_ = scan_ = end_;
          continue;
        }
        static_cast<void>(buf_.release());
        buf_.reset(bigger);
        cap_ = cap;
      }
    }
    long n = source_->ReadBytes(buf_.get() + end_, cap_ - end_);
    if (n == ByteSource::kStopped) return {};
    if (cr_at_end_ && n > 0 && buf_.get()[end_] == '\n') --line_number_;
    cr_at_end_ = false;
    if (n <= 0) {
      input_ended_ = true;
      if (n < 0) read_error_ = errno != 0 ? errno : EIO;
    } else {
      end_ += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace lineedit
