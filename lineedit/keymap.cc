/*
 * Maps a decoded key to an editing action through switches, keeping no state between keys.
 * ActionFor picks by key code and hands control bytes and Meta characters to two helper tables. A
 * key without a binding ends in kNone.
 */
#include "lineedit/keys.h"

namespace lineedit {

namespace {

// Keeps the low five bits, which is the byte a terminal sends for Control with that letter: 'A'
// (0x41) gives 1, 'H' (0x48) gives 8.
constexpr unsigned char ctrl(char c) { return static_cast<unsigned char>(c & 0x1F); }

Action controlAction(unsigned char byte, bool meta) {
  if (meta) {
    return byte == 0x7F || byte == ctrl('H') ? Action::kKillWordBefore : Action::kNone;
  }
  // Control-J, Control-M and Control-I are the bytes '\n', '\r' and '\t', so a second case for one
  // of them would not compile.
  switch (byte) {
    case '\r':
    case '\n': return Action::kAccept;
    case ctrl('A'): return Action::kHome;
    case ctrl('E'): return Action::kEnd;
    case ctrl('B'): return Action::kLeft;
    case ctrl('F'): return Action::kRight;
    case 0x7F:
    case ctrl('H'): return Action::kBackspace;
    case ctrl('D'): return Action::kDeleteOrEof;
    case ctrl('W'): return Action::kKillWordBefore;
    case ctrl('K'): return Action::kKillToEnd;
    case ctrl('U'): return Action::kKillToStart;
    case ctrl('Y'): return Action::kYank;
    case ctrl('T'): return Action::kTranspose;
    case ctrl('P'): return Action::kHistoryPrev;
    case ctrl('N'): return Action::kHistoryNext;
    case ctrl('R'): return Action::kSearchBackward;
    case ctrl('S'): return Action::kSearchForward;
    case ctrl('G'): return Action::kCancel;
    case ctrl('L'): return Action::kClearScreen;
    case ctrl('Z'): return Action::kSuspend;
    case '\t': return Action::kComplete;
    case ctrl('C'): return Action::kInterrupt;
    default: return Action::kNone;
  }
}

Action metaTextAction(char c) {
  switch (c) {
    case 'b':
    case 'B': return Action::kWordLeft;
    case 'f':
    case 'F': return Action::kWordRight;
    case 'd':
    case 'D': return Action::kKillWordAfter;
    default: return Action::kNone;
  }
}

}  // namespace

Action ActionFor(const Key& key) {
  switch (key.code) {
    case KeyCode::kText:
      // A Meta character is never inserted; one of several UTF-8 bytes has no binding.
      if (key.meta) return key.text_size == 1 ? metaTextAction(key.text[0]) : Action::kNone;
      return Action::kInsert;
    case KeyCode::kControl: return controlAction(key.byte, key.meta);
    case KeyCode::kHome: return Action::kHome;
    case KeyCode::kEnd: return Action::kEnd;
    // The decoder sets `meta` for Control too: ESC [ 1;5D has modifier 5 and moves a word left.
    case KeyCode::kLeft: return key.meta ? Action::kWordLeft : Action::kLeft;
    case KeyCode::kRight: return key.meta ? Action::kWordRight : Action::kRight;
    case KeyCode::kUp: return Action::kHistoryPrev;
    case KeyCode::kDown: return Action::kHistoryNext;
    case KeyCode::kDelete: return Action::kDeleteOrEof;
    default: return Action::kNone;
  }
}

}  // namespace lineedit
