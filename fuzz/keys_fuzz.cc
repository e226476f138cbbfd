// Fuzzes the key decoder and the line buffer together: arbitrary bytes,
// fed in pieces of varying size as read(2) would return them, become keys,
// and the keys' editing actions are applied to one line. After every
// action the cursor must lie within the text and on a character boundary,
// judged by a UTF-8 reading of its own: a valid sequence is one character,
// any other byte a character by itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lineedit/buffer.h"
#include "lineedit/keys.h"

namespace {

[[noreturn]] void fail(const char* what, const lineedit::LineBuffer& line) {
  std::fprintf(stderr, "%s\n  cursor %zu in: ", what, line.cursor());
  for (unsigned char c : line.text()) std::fprintf(stderr, "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogates,
// at most U+10FFFF), else 1.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  std::size_t n;
  unsigned long cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 1;
  }
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 1;
    cp = cp << 6 | (at(i + k) & 0x3F);
  }
  const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  return n;
}

bool onBoundary(std::string_view s, std::size_t pos) {
  std::size_t i = 0;
  while (i < pos) i += sequenceLength(s, i);
  return i == pos;
}

void check(const lineedit::LineBuffer& line) {
  if (line.cursor() > line.text().size()) fail("cursor past the end", line);
  if (!onBoundary(line.text(), line.cursor())) fail("cursor inside a character", line);
}

constexpr std::size_t kMaxText = 4096;

constexpr std::string_view kEntries[] = {"1 2 +", "sqrt", "\xc2\xbb \xe2\x82\xac 3", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is cut into reads.
  const unsigned pattern = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  lineedit::KeyDecoder decoder;
  lineedit::LineBuffer line;
  lineedit::KillBuffer kill;
  std::size_t entry = 0;
  std::size_t fed = 0;
  for (unsigned round = 0; fed < bytes.size(); ++round) {
    const std::size_t piece = 1 + ((pattern >> (round % 8)) * 7 + round) % 5;
    decoder.Feed(bytes.substr(fed, piece));
    fed += std::min(piece, bytes.size() - fed);
    lineedit::Key key;
    while (decoder.Next(&key)) {
      if (key.code == lineedit::KeyCode::kText &&
          (key.text_size == 0 || key.text_size > 4 ||
           sequenceLength(key.Text(), 0) != key.text_size)) {
        std::fprintf(stderr, "text key of %u bytes is not one character\n", key.text_size);
        std::abort();
      }
      const lineedit::Action action = lineedit::ActionFor(key);
      const bool killing = action == lineedit::Action::kKillWordAfter ||
                           action == lineedit::Action::kKillWordBefore ||
                           action == lineedit::Action::kKillToEnd ||
                           action == lineedit::Action::kKillToStart;
      if (!killing) kill.Break();
      switch (action) {
        case lineedit::Action::kInsert: line.Insert(key.Text()); break;
        case lineedit::Action::kAccept: line.Clear(); break;
        case lineedit::Action::kHome: line.Home(); break;
        case lineedit::Action::kEnd: line.End(); break;
        case lineedit::Action::kLeft: line.Left(); break;
        case lineedit::Action::kRight: line.Right(); break;
        case lineedit::Action::kWordLeft: line.WordLeft(); break;
        case lineedit::Action::kWordRight: line.WordRight(); break;
        case lineedit::Action::kBackspace: line.Backspace(); break;
        case lineedit::Action::kDeleteOrEof: line.DeleteForward(); break;
        case lineedit::Action::kKillWordAfter: line.KillWordAfter(&kill); break;
        case lineedit::Action::kKillWordBefore: line.KillWordBefore(&kill); break;
        case lineedit::Action::kKillToEnd: line.KillToEnd(&kill); break;
        case lineedit::Action::kKillToStart: line.KillToStart(&kill); break;
        case lineedit::Action::kYank: line.Yank(kill); break;
        case lineedit::Action::kTranspose: line.Transpose(); break;
        case lineedit::Action::kHistoryPrev:
        case lineedit::Action::kHistoryNext:
          // A recalled entry, with the cursor put where the search would.
          line.Set(kEntries[entry % 4], entry * 3 % 7);
          ++entry;
          break;
        default: break;
      }
      check(line);
      // Yanking twice and killing the doubled word doubles the text each
      // round; past this size the run only measures the copying.
      if (line.text().size() > kMaxText) return 0;
    }
  }
  return 0;
}
