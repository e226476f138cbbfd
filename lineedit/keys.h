// Turning terminal input bytes into keys, and keys into editing actions.
// Pure logic: the decoder is fed whatever read(2) returned, so escape
// sequences and UTF-8 characters may arrive split across reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lineedit {

enum class KeyCode : std::uint8_t {
  kText,     ///< a character to insert; Key::text holds its bytes
  kControl,  ///< a control byte (0 to 31, or 127); Key::byte holds it
  kHome,
  kEnd,
  kLeft,
  kRight,
  kUp,
  kDown,
  kDelete,
  kInsert,
  kPageUp,
  kPageDown,
  kUnknown,  ///< an escape sequence of a key we have no use for
};

struct Key {
  KeyCode code = KeyCode::kUnknown;
  /// Escape came first (Meta), or Alt or Control was held with an arrow key.
  bool meta = false;
  unsigned char byte = 0;
  char text[4] = {};
  std::uint8_t text_size = 0;

  std::string_view Text() const { return {text, text_size}; }
};

/// Escape sequences understood: ESC [ A/B/C/D/H/F (also with a ";n"
/// modifier, as in ESC [ 1;5C), ESC O A/B/C/D/H/F, and ESC [ n ~ with n = 1
/// or 7 (Home), 4 or 8 (End), 3 (Delete), 2 (Insert), 5/6 (Page Up/Down).
/// Escape followed by any other key is that key with `meta` set.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  /// Takes the next complete key. False when the bytes held so far end in
  /// the middle of one; it stays held for the next Feed.
  bool Next(Key* key);
  /// Whether bytes are held that Next has not returned yet.
  bool pending() const { return pos_ < bytes_.size(); }

 private:
  /// Decodes the key at `pos`; returns its length, or 0 when incomplete.
  std::size_t decode(std::size_t pos, Key* key) const;
  std::size_t decodeEscape(std::size_t pos, Key* key) const;
  /// The "ESC [" sequence at `pos`.
  std::size_t decodeBracket(std::size_t pos, Key* key) const;

  std::string bytes_;
  std::size_t pos_ = 0;
};

/// What a key does while editing.
enum class Action : std::uint8_t {
  kInsert,
  kAccept,
  kHome,
  kEnd,
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kBackspace,
  kDeleteOrEof,
  kKillWordAfter,
  kKillWordBefore,
  kKillToEnd,
  kKillToStart,
  kYank,
  kTranspose,
  kHistoryPrev,
  kHistoryNext,
  kSearchBackward,
  kSearchForward,
  kCancel,
  kClearScreen,
  kSuspend,
  kComplete,
  kInterrupt,
  kNone,  ///< no binding: rings the bell
};

/// The emacs-style key table.
Action ActionFor(const Key& key);

}  // namespace lineedit
