// The calculation history: one line per operation, kept as typed records
// and turned into text only when "history" prints it.
// Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bigalloc.h"
#include "output.h"
#include "spill.h"
#include "stack.h"

namespace kalk {

/// The result of a basic operator; the history recomputes steps with it.
inline double ApplyOperator(char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '/': return a / b;
    case '^': return std::pow(a, b);
    default: return a * b;  // '*' and 'x'
  }
}

/// Owns its records, its texts and its values; shares the values of a batch
/// fold with the stack's backup.
///
/// A record says what kind of line it is and, for a step, its operator; its
/// values wait in one pool, in the order of the records, and the texts and
/// folds in lists of their own. Records with their values inline would be
/// padded to half as much again as a step needs, which a long pipe of
/// operator lines pays in peak memory. The pool is a `Values`, on huge pages
/// once big, since fresh small pages cost a long pipe more page faults than
/// the records' own work.
///
/// A long pipe must not grow memory without end: once the records take more
/// than the bound, they move to a spill file as one segment, and memory
/// starts afresh. "history" prints the segments, oldest first, then what
/// memory holds. When the spill file cannot be written, the records stay in
/// memory (nothing is lost) and the next try waits until twice as much has
/// gathered.
class CalcHistory {
 public:
  /// How many bytes of records memory keeps by default.
  static constexpr std::size_t kMemoryBound = std::size_t{16} << 20;

  explicit CalcHistory(std::size_t memory_bound = kMemoryBound);
  CalcHistory(const CalcHistory&) = delete;
  CalcHistory& operator=(const CalcHistory&) = delete;

  /// The line "a op b = x" of a basic operator, x recomputed when printed.
  void AddStep(char op, double a, double b);
  /// The `steps` lines of a batch fold that read `read` (see Stack::FoldAll).
  void AddFold(char op, SharedValues read, std::size_t steps);
  /// A line of the vocabulary's words: `text` with each "%f" in turn
  /// replaced by the next of `values` (0 past the last), as "sqrt(%f) = %f"
  /// or an aggregate's "avg(all)".
  void AddText(std::string_view text, std::initializer_list<double> values);
  /// The line of a script function: "name(*) = r" for the whole stack (no
  /// `args`), else "name(a) = r", "name(a,b) = r" and so on.
  void AddCall(std::string_view name, std::span<const double> args, double result);
  void AddCall(std::string_view name, std::initializer_list<double> args, double result) {
    AddCall(name, std::span<const double>(args.begin(), args.size()), result);
  }

  /// Every line, oldest first, each followed by a line feed.
  void Print(Sink out) const;

  /// How many segments went to the spill file (for tests).
  std::size_t spilled_segments() const { return segments_.size(); }

 private:
  enum class Kind : std::uint8_t {
    kStep,  ///< values a, b
    kFold,  ///< the next of folds_
    kText,  ///< the next of texted_, with its values
    kCall,  ///< the next of texted_ (the name), with its args and result
  };
  struct Record {
    Kind kind;
    char op;  ///< kStep, kFold: the operator
  };
  struct Fold {
    SharedValues read;
    std::size_t steps;
  };
  /// A text or a name, and how many values of the pool its line takes.
  struct Texted {
    std::uint32_t text;  ///< index into texts_
    std::uint32_t values;
  };
  /// Records in the spill file: at `offset` the records, the pool's values,
  /// the texted entries, each fold's step count, then each fold's values
  /// (read[0] to read[steps]).
  struct Segment {
    std::uint64_t offset;
    std::uint64_t records, values, texted, folds;
  };
  class Printer;

  /// The index of `text` in texts_, added when new.
  std::uint32_t intern(std::string_view text);
  /// What the records in memory take.
  std::size_t usedBytes() const;
  /// Spills the records in memory when they take the bound, then sets the
  /// room that steps may take before the next check.
  [[gnu::noinline]] void makeRoom();
  /// Writes the records in memory to the spill file as one segment and
  /// empties memory; false, changing nothing, when the file fails.
  bool spill();
  void printSegment(const Segment& segment, Printer& printer) const;

  std::vector<Record> records_;
  Values values_;
  std::vector<Fold> folds_;
  std::size_t fold_values_ = 0;  ///< the values that folds_ keep alive
  std::vector<Texted> texted_;
  std::vector<std::string> texts_;

  std::size_t bound_;
  std::size_t limit_;          ///< bound_, or more after a spill failed
  std::size_t step_room_ = 0;  ///< AddStep checks again at this size of values_
  SpillFile spill_;
  std::vector<Segment> segments_;
};

// Every basic operator adds a step: inline, as the stack's Push and Pop are;
// the bound costs one comparison.
inline void CalcHistory::AddStep(char op, double a, double b) {
  if (values_.size() >= step_room_) [[unlikely]]
    makeRoom();
  records_.push_back({Kind::kStep, op});
  values_.push_back(a);
  values_.push_back(b);
}

}  // namespace kalk
