// The calculation history: one line per operation, kept as typed records
// and turned into text only when "history" prints it.
// Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bigalloc.h"
#include "output.h"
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
/// folds in lists of their own. Records with their values inline would pad
/// every operator step to a size well above what it needs, and a long run of
/// operators keeps one step per line. The pool is a `Values`, on huge pages
/// once big, since as a plain vector the fresh small pages it touches cost
/// more page faults than its simpler growth saves.
class CalcHistory {
 public:
  CalcHistory() = default;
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
  /// `args`), else "name(a) = r" or "name(a,b) = r".
  void AddCall(std::string_view name, std::initializer_list<double> args, double result);

  /// Every line, oldest first, each followed by a line feed.
  void Print(Sink out) const;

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

  /// The index of `text` in texts_, added when new.
  std::uint32_t intern(std::string_view text);

  std::vector<Record> records_;
  Values values_;
  std::vector<Fold> folds_;
  std::vector<Texted> texted_;
  std::vector<std::string> texts_;
};

// Every basic operator adds a step: inline, as the stack's Push and Pop are.
inline void CalcHistory::AddStep(char op, double a, double b) {
  records_.push_back({Kind::kStep, op});
  values_.push_back(a);
  values_.push_back(b);
}

}  // namespace kalk
