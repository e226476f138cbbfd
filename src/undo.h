// The undo record: everything that one "undo" gives back. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modes.h"
#include "registers.h"

namespace kalk {

struct Word;

/// What a word changed, as it was before it: taken by the dispatcher
/// (Calc::record, from Calc::run) right before every word whose row changes
/// state, and given back whole by "undo". It holds each part that its row
/// says the word may change: the stack always, lastx, the modes for a
/// mode's word, and the register for "=name", which only that word knows
/// and notes itself; no other operation touches it.
///
/// The stack's part is the stack's own current backup (Stack::Backup),
/// which the record names by its number. A number's push takes that backup
/// alone, since pushing numbers is the hot path and the backup is a few
/// stores; the record then no longer matches the stack's backup, and undo
/// gives back the stack only, which is all that a push changed.
///
/// With more than one level (--undo=N) the stack keeps N backups
/// (Stack::SetLevels), each holding only what changed after it, and the
/// calculator keeps the records that go with them in step, each naming its
/// backup (words.cc); a backup without a record was a number's push. Redo
/// is a record of the state that undo replaced. The fields other than the
/// stack's are values, so giving them back is an assignment.
struct UndoRecord {
  /// Stack::backups of the stack's backup taken with it; 0 before the first.
  std::uint64_t backup = 0;
  /// The row that took it, which says what else its word may change.
  const Word* word = nullptr;
  LastX lastx;
  Modes modes;  ///< when the word sets a mode
  /// The register that "=name" set (the row says so), with its value before
  /// (none: it was unset).
  std::string register_name;
  std::optional<double> register_before;
};

}  // namespace kalk
