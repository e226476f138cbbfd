// Fuzzes the history loader. The text is loaded into a small history, from
// its end in blocks whose size the first byte picks, and compared with a
// slow reading of the whole text by the file rules; then it is written as a
// history file, opened (rewritten when too long), one line is appended, and
// the file must read back as the kept entries plus that line on its own.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lineedit/history.h"
#include "tests/support/history_text.h"

namespace {

constexpr std::size_t kLimit = 8;
// Small, so that over-long lines are common.
constexpr std::size_t kMaxEntry = 12;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n  %s\n", what, detail.c_str());
  std::abort();
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The UTF-8 forms of the Unicode white space that trimming removes too.
const std::vector<std::string>& unicodeSpaces() {
  static const std::vector<std::string> spaces = [] {
    // U+0085, U+00A0, U+1680, U+2028, U+2029, U+202F, U+205F, U+3000, then
    // U+2000 to U+200A.
    std::vector<std::string> out = {"\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\xa8",
                                    "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    for (char c = 0; c <= 10; ++c)
      out.push_back(std::string("\xe2\x80") + static_cast<char>(0x80 + c));
    return out;
  }();
  return spaces;
}

// The length of the white space that ends (or starts) `s`'s range [b, e), 0 if none.
std::size_t spaceAt(const std::string& s, std::size_t b, std::size_t e, bool at_end) {
  if (b == e) return 0;
  if (space(at_end ? s[e - 1] : s[b])) return 1;
  for (const std::string& u : unicodeSpaces()) {
    if (e - b < u.size()) continue;
    if (s.compare(at_end ? e - u.size() : b, u.size(), u) == 0) return u.size();
  }
  return 0;
}

// The entries a history file's text gives: lines ended by a line feed, white
// space (ASCII and Unicode) at both ends dropped, empty ones and those longer than `max_entry`
// skipped, the newest kLimit kept.
std::vector<std::string> referenceEntries(const std::string& text, std::size_t max_entry) {
  std::vector<std::string> all;
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (line.size() > max_entry) {
      line.clear();
      continue;
    }
    std::size_t b = 0, e = line.size();
    while (std::size_t n = spaceAt(line, b, e, false)) b += n;
    while (std::size_t n = spaceAt(line, b, e, true)) e -= n;
    if (e > b) all.push_back(line.substr(b, e - b));
    line.clear();
  }
  if (all.size() > kLimit) all.erase(all.begin(), all.end() - kLimit);
  return all;
}

std::vector<std::string> entries(const lineedit::History& h) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < h.size(); ++i) out.emplace_back(h[i]);
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& scratchPath() {
  static const std::string path = [] {
    char dir[] = "/tmp/kalk-history-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    return std::string(dir) + "/history";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = data[0] % 16 + 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> short_ones = referenceEntries(text, kMaxEntry);

  lineedit::History loaded(kLimit, kMaxEntry);
  const lineedit::History::LoadResult result = lineedit::LoadText(&loaded, kLimit, text, block);
  if (entries(loaded) != short_ones) {
    fail("loaded entries differ", join(entries(loaded)) + "--\n" + join(short_ones));
  }
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (result.over_limit != (lines > kLimit)) fail("wrong line count", std::to_string(lines));
  if (result.ends_with_line_feed != (text.empty() || text.back() == '\n')) {
    fail("wrong last-line report", text);
  }

  // Through the file: an entry appended after loading stands on a line of
  // its own, whatever the file's last line looked like.
  const std::vector<std::string> want = referenceEntries(text, lineedit::History::kMaxEntry);
  const std::string& path = scratchPath();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
  }
  lineedit::History history(kLimit);
  lineedit::HistoryFile file;
  if (!file.Open(path, kLimit, &history)) fail("cannot open", path);
  if (entries(history) != want) fail("opened entries differ", join(entries(history)));
  const std::string added = "1 2 +";
  if (history.Add(added)) file.Append(added);
  file.Close();

  const std::string after = readFile(path);
  const bool stored = want.empty() || want.back() != added;
  if (lines <= kLimit) {
    // Not rewritten: the old text stays as it was, with the entry after it.
    const std::string glue = text.empty() || text.back() == '\n' ? "" : "\n";
    const std::string expected = stored ? text + glue + added + "\n" : text;
    if (after != expected) fail("appended entry is glued or misplaced", after);
  } else {
    const std::string expected = join(want) + (stored ? added + "\n" : "");
    if (after != expected) fail("rewritten file differs", after);
    const std::string dir = path.substr(0, path.rfind('/'));
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path() != path) fail("temporary file left behind", e.path().string());
    }
  }
  return 0;
}
