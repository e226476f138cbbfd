#include "lineedit/keys.h"

#include "text.h"

namespace lineedit {

using text::CharLength;
using text::IsContinuation;
using text::SequenceLength;

namespace {

constexpr char kEsc = '\x1b';
// Longer sequences than this are garbage, not keys still arriving.
constexpr std::size_t kMaxSequence = 16;

KeyCode arrow(char final) {
  switch (final) {
    case 'A': return KeyCode::kUp;
    case 'B': return KeyCode::kDown;
    case 'C': return KeyCode::kRight;
    case 'D': return KeyCode::kLeft;
    case 'H': return KeyCode::kHome;
    case 'F': return KeyCode::kEnd;
    default: return KeyCode::kUnknown;
  }
}

KeyCode tilde(int n) {
  switch (n) {
    case 1:
    case 7: return KeyCode::kHome;
    case 4:
    case 8: return KeyCode::kEnd;
    case 3: return KeyCode::kDelete;
    case 2: return KeyCode::kInsert;
    case 5: return KeyCode::kPageUp;
    case 6: return KeyCode::kPageDown;
    default: return KeyCode::kUnknown;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  bytes_.erase(0, pos_);
  pos_ = 0;
  bytes_.append(bytes);
}

bool KeyDecoder::Next(Key* key) {
  // A run of Escapes is one Meta prefix however long it is, so all but its
  // last two are dropped as they come: a run held for its key stays short,
  // and so does the time to look at it again after each read.
  while (bytes_.size() - pos_ >= 3 && bytes_[pos_] == kEsc && bytes_[pos_ + 1] == kEsc &&
         bytes_[pos_ + 2] == kEsc) {
    ++pos_;
  }
  if (pos_ >= bytes_.size()) return false;
  std::size_t n = decode(pos_, key);
  if (n == 0) return false;
  pos_ += n;
  return true;
}

std::size_t KeyDecoder::decode(std::size_t pos, Key* key) const {
  *key = Key();
  auto c = static_cast<unsigned char>(bytes_[pos]);
  if (c == kEsc) return decodeEscape(pos, key);
  if (c < 0x20 || c == 0x7F) {
    key->code = KeyCode::kControl;
    key->byte = c;
    return 1;
  }
  std::size_t n = SequenceLength(c);
  if (n > 1) {
    std::size_t have = bytes_.size() - pos;
    std::size_t k = 1;
    while (k < n && k < have && IsContinuation(static_cast<unsigned char>(bytes_[pos + k]))) ++k;
    if (k == have && k < n) return 0;  // the rest of the character is on its way
    n = CharLength(bytes_, pos);
  }
  key->code = KeyCode::kText;
  bytes_.copy(key->text, n, pos);
  key->text_size = static_cast<std::uint8_t>(n);
  return n;
}

std::size_t KeyDecoder::decodeEscape(std::size_t pos, Key* key) const {
  // Escape before a key makes it Meta, and so does a run of them: only the
  // last Escape of a run starts the key itself. Walked, not recursed into,
  // since a pasted run can be as long as the input.
  std::size_t start = pos;
  while (pos + 1 < bytes_.size() && bytes_[pos + 1] == kEsc) ++pos;
  std::size_t prefix = pos - start;
  std::size_t have = bytes_.size() - pos;
  if (have < 2) return 0;
  char kind = bytes_[pos + 1];
  std::size_t n = 0;
  if (kind == '[') {
    n = decodeBracket(pos, key);
  } else if (kind == 'O') {
    if (have < 3) return 0;
    key->code = arrow(bytes_[pos + 2]);
    n = 3;
  } else {
    // Meta: Escape, then a key of its own, which is no Escape here.
    n = decode(pos + 1, key);
    if (n != 0) ++n;
  }
  if (n == 0) return 0;
  if (prefix > 0 || (kind != '[' && kind != 'O')) key->meta = true;
  return prefix + n;
}

std::size_t KeyDecoder::decodeBracket(std::size_t pos, Key* key) const {
  // ESC [ parameters (digits and ';') then one final byte.
  std::size_t have = bytes_.size() - pos;
  int params[2] = {0, 0};
  int count = 0;
  for (std::size_t k = 2; k < have; ++k) {
    auto c = static_cast<unsigned char>(bytes_[pos + k]);
    if (c >= '0' && c <= '9') {
      if (count < 2) {
        params[count] = params[count] * 10 + (c - '0');
        // No key has a larger number; a long run of digits must not overflow.
        if (params[count] > 1000) params[count] = 1000;
      }
      continue;
    }
    if (c == ';') {
      ++count;
      continue;
    }
    if (c >= 0x20 && c <= 0x3F) continue;  // other parameter or intermediate bytes
    if (c >= 0x40 && c <= 0x7E) {
      key->code = c == '~' ? tilde(params[0]) : arrow(static_cast<char>(c));
      int modifier = params[1];  // 3 to 8: Alt or Control held
      key->meta = modifier >= 3 && modifier <= 8;
      return k + 1;
    }
    // A byte that cannot be part of the sequence: drop the sequence.
    key->code = KeyCode::kUnknown;
    return k;
  }
  if (have >= kMaxSequence) {
    key->code = KeyCode::kUnknown;
    return have;
  }
  return 0;
}

}  // namespace lineedit
