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
/// The stack's part is the stack's own one-level backup (Stack::Backup),
/// which the record names by its number. A number's push takes that backup
/// alone, since pushing numbers is the hot path and the backup is a few
/// stores; the record then no longer matches the stack's backup, and undo
/// gives back the stack only, which is all that a push changed.
///
/// The seam for undo and redo over many levels: a ring of N records in
/// place of the one, where each record holds its own stack part instead of
/// naming the stack's backup. That part can share values with the stack as
/// the backup does: the length of the live stack's bottom that nothing has
/// popped since, plus the values that left it (SharedValues after a fold),
/// so that a record costs what its word changed. The number's push then
/// takes a record of its own, or joins the record before it. Redo is a
/// record of the state that undo replaces. The other fields stay as they
/// are: they are values, and giving them back is an assignment.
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
