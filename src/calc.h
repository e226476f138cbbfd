// The calculator: its record, the token evaluator, the operators, commands
// and functions and the result line. The calculation history has a file of
// its own.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc_history.h"
#include "number_print.h"
#include "output.h"
#include "registers.h"
#include "stack.h"

namespace kalk {

class FuncRegistry;
class Interpreter;
struct Word;

/// What the rest of the program does after a line.
enum class Outcome {
  kContinue,
  kQuit,     ///< "quit" or "exit": end the process at once
  kRefused,  ///< a word where `numbers_only` allows none: the rest of the line is left
  /// Memory ran out: the word that needed it failed and the rest of the line
  /// is left. A run on data ends there, since every later result would be wrong.
  kOutOfMemory,
};

struct Calc {
  /// Script function names come from `registry` (none when null), which
  /// must outlive the calculator; they are called through the interpreter
  /// given with SetInt, and without one they are unknown words.
  explicit Calc(Sink out, const FuncRegistry* registry = nullptr);
  Calc(const Calc&) = delete;
  Calc& operator=(const Calc&) = delete;

  /// Evaluates one input line, up to its end or a word that quits, is
  /// refused or runs out of memory. Never throws: memory that runs out (any
  /// std::bad_alloc or std::length_error) is a failure like any other.
  Outcome Eval(std::string_view line);
  /// Prints the result line for the top of the stack and returns that value.
  double Result();
  /// "DEBUG(calc): <msg>" in debug mode.
  void Debug(std::string_view msg);
  /// Reports that a token or an operation failed: prints `message` and a
  /// line feed where failures go, and counts it. Every such message goes
  /// through here.
  void Fail(std::string_view message);
  /// For scripts and pipes: failure messages go to `err` (with `out`
  /// flushed first, so that a terminal shows both in order), and one of them
  /// makes the run fail. Until then they go to `out` and fail nothing, as
  /// suits an interactive prompt.
  void SendFailuresTo(Sink err);
  /// In a script run every failure message begins with its place: "line N: "
  /// with the number that `line_number` gives for the input line being
  /// evaluated, then the token and ": ". Without a source (the command
  /// line's arguments) the token alone.
  void SetLineSource(std::function<std::uint64_t()> line_number) {
    line_number_ = std::move(line_number);
  }
  /// The exit status the run has earned so far: 1 after a failure that
  /// counts, else 0.
  int ExitStatus() const { return failures_count_ && failures_ > 0 ? 1 : 0; }
  void ToggleDebug();
  void ToggleBatch();
  void ToggleStdin() { stdin_ = !stdin_; }
  void SetInt(Interpreter* handle) { interpreter = handle; }
  /// The line editor's prompt for the present modes and stack depth.
  std::string Prompt() const;
  /// The names Tab offers that change during the run: "@" with the name of
  /// each register, then the script functions.
  std::vector<std::string> CompletionNames() const;

  bool debug = false;
  bool batch = false;
  bool stdin_ = false;  ///< results print without "= " (named stdin to users)
  /// The lines are data (the option --numbers): a token that is no number
  /// is refused with a message, and Eval reports kRefused.
  bool numbers_only = false;
  Display display;  ///< how results and the stack listing print
  /// The width of the output in columns, for listings that fill it: main.cc
  /// points it at the terminal's; null means 80.
  int (*columns)() = nullptr;
  bool utf8 = true;  ///< whether the output may hold characters beyond ASCII
  Stack stack;
  CalcHistory history;
  Interpreter* interpreter = nullptr;
  const FuncRegistry* registry;  ///< the script functions, or null
  Registers registers;           ///< "=name", "@name", "vars"; scripts may set them at start
  LastX lastx;                   ///< what "lastx" gives back

  Sink out;  ///< results, listings and traces

 private:
  friend struct WordActions;  // the vocabulary's actions (vocab.h)

  /// The script functions a line may call: those registered before it began.
  struct Scripts {
    bool any;
    std::uint64_t generation;
  };
  /// Runs a token that is no number: the first class of words it fits, in
  /// their fixed order, or the message of an unknown word.
  Outcome evalWord(std::string_view token, Scripts scripts);
  /// Eval's loop over the tokens, which may throw.
  Outcome evalTokens(std::string_view line);
  /// Reports memory that ran out while evaluating `token_` (empty: a number).
  [[gnu::cold, gnu::noinline]] Outcome outOfMemory();
  void simple(char op);
  void mathfunc(const Word& w);
  /// An aggregate over the whole stack, after one backup; `p` goes to the
  /// row's function. With `pop_first` the top value (perc's N) is not one
  /// of the values. REQUIRES: the stack is not empty when `pop_first`.
  void batchfunc(const Word& w, double p, bool pop_first);
  void luafunc(std::string_view funcname, std::int64_t count);
  void help();
  /// Fail with the message "error: <word>" and `parts` after it, as in
  /// "error: swap needs two values on the stack".
  void failWord(std::string_view word, std::initializer_list<std::string_view> parts);
  /// With fewer than `n` values prints that `w` needs them and returns
  /// false; else takes a backup and returns true.
  bool needValues(const Word& w, std::size_t n);
  /// "N fix" and "N sci": takes N from the stack.
  void setDisplay(const Word& w, Display::Form form);
  /// Changes the display mode after a backup, so that undo can change it back.
  void changeDisplay(Display next);

  // The stack words' part (stack_words.cc).
  /// Right after an operation's backup: the top is the operand that lastx
  /// gives back, when the operation has `operands` values to consume.
  /// Inline and lean: it runs with every operator (12 instructions more a
  /// line of "3 4 x", 702 in all). REQUIRES: operands >= 1.
  void noteLastX(std::size_t operands) {
    if (stack.Len() >= operands) lastx.Set(stack.values().back(), stack.backups);
  }
  /// "=name" and "@name"; false, doing nothing, for any other token.
  bool registerToken(std::string_view token);
  /// A level word: takes the number N on top, a whole number from `min` to
  /// the depth below it, and applies `move` to N; without one, says so.
  void moveLevels(const Word& w, std::size_t min, void (Stack::*move)(std::size_t));

  std::string scratch_;               ///< reused for formatting
  Display display_before_;            ///< the mode before the last change of it
  std::uint64_t display_backup_ = 0;  ///< the stack's backup taken with that change
  Sink err_;                          ///< where Fail writes
  std::function<std::uint64_t()> line_number_;
  std::string_view token_;  ///< the word being evaluated, for the place of a failure
  bool failures_count_ = false;
  std::size_t failures_ = 0;
  bool quit_ = false;  ///< set by "quit" and "exit" for Eval to report
};

/// Creates the calculator, writing to `out`, with the script functions of
/// `registry`.
std::unique_ptr<Calc> NewCalc(Sink out = stdout, const FuncRegistry* registry = nullptr);

}  // namespace kalk
