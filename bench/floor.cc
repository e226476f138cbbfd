// The least work that reading numbers from standard input can cost, as the
// yardstick of bench/compare: standard input read in blocks, every token
// between blanks and line ends converted with std::from_chars and added up,
// the total printed at the end. Tokens that are not numbers are skipped.
//
// Usage: parse_floor [--lines]
//   --lines  also prints each line's sum, buffered and written once per block,
//            as the least cost of a result line per input line.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 16;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void appendNumber(std::string* out, double v) {
  char buf[32];
  char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out->append(buf, end);
  out->push_back('\n');
}

}  // namespace

int main(int argc, char** argv) {
  const bool lines = argc > 1 && std::strcmp(argv[1], "--lines") == 0;
  std::vector<char> in(kBlock);
  std::string out;
  double total = 0;
  double line = 0;
  std::size_t carry = 0;  // an unfinished token at the front of `in`
  for (;;) {
    if (in.size() - carry < kBlock) in.resize(in.size() * 2);  // a token longer than a block
    ssize_t n = ::read(0, in.data() + carry, in.size() - carry);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror("read");
      return 1;
    }
    const bool last = n == 0;
    const char* p = in.data();
    const char* end = p + carry + n;
    while (p < end) {
      char c = *p;
      if (c == '\n') {
        if (lines) appendNumber(&out, line);
        total += line;
        line = 0;
        ++p;
        continue;
      }
      if (isBlank(c)) {
        ++p;
        continue;
      }
      const char* t = p;
      while (t < end && *t != '\n' && !isBlank(*t)) ++t;
      if (t == end && !last) break;  // the token may go on in the next block
      double v;
      auto [ptr, ec] = std::from_chars(p, t, v);
      if (ec == std::errc() && ptr == t) line += v;
      p = t;
    }
    carry = static_cast<std::size_t>(end - p);
    std::memmove(in.data(), p, carry);
    if (out.size() >= kBlock || (last && !out.empty())) {
      if (!writeAll(out)) return 1;
      out.clear();
    }
    if (last) break;
  }
  total += line;
  appendNumber(&out, total);
  return writeAll(out) ? 0 : 1;
}
