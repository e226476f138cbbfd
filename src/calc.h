// The calculator: its record, the token evaluator, the operators, commands
// and functions, the result line and the calculation history.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lineedit/completion.h"
#include "number.h"
#include "stack.h"

namespace kalk {

class FuncRegistry;
class Interpreter;
struct Word;

/// The calculation history, kept as compact records and turned into text only
/// when printed. Formats are string literals with %f, %c and %s.
class CalcHistory {
 public:
  /// Appends one line: %f takes the next of `values`, %c `op`, %s `name`.
  /// REQUIRES: `format` outlives the history; at most four values.
  void Add(const char* format, std::initializer_list<double> values, char op = 0,
           std::string_view name = {});
  /// Appends the line "a op b = x" of a basic operator. A step whose right
  /// operand is the previous step's result (a batch fold) costs one double.
  void AddStep(char op, double a, double b, double x);
  /// Appends the `steps` lines of a batch fold that read `values` (top first:
  /// element 0 the first right operand, then each step's left operand).
  void AddRun(char op, std::shared_ptr<const Values> values, std::size_t steps);
  /// The number of lines.
  std::size_t size() const { return lines_; }
  /// Every line, oldest first, without line feeds.
  std::vector<std::string> Lines() const;
  /// Every line, oldest first, each followed by a line feed.
  void Print(std::FILE* out) const;

 private:
  struct Record {
    const char* format;  ///< null for a run of operator steps
    double values[4];    ///< a run: values[0] is the first right operand
    std::uint32_t name;  ///< index into names_ plus one; 0 for none
    char op;
    std::uint32_t source;      ///< a run: 0 for operands_, else runs_[source - 1]
    std::size_t first, count;  ///< a run: where its left operands are
  };
  /// Calls emit(line) for every line, reusing one buffer.
  template <typename Emit>
  void forEachLine(Emit emit) const;

  std::deque<Record> records_;  // grows without moving what it holds
  Values operands_;
  std::vector<std::shared_ptr<const Values>> runs_;
  std::vector<std::string> names_;
  std::size_t lines_ = 0;
  double last_result_ = 0;  ///< x of the newest step, when the newest record is a run
};

/// The result of a basic operator; the history recomputes steps with it.
double ApplyOperator(char op, double a, double b);

/// What the rest of the program does after a line.
enum class Outcome {
  kContinue,
  kQuit,  ///< "quit" or "exit": end the process at once
};

struct Calc {
  /// Script function names come from `registry` (none when null), which
  /// must outlive the calculator; they are called through the interpreter
  /// given with SetInt, and without one they are unknown words.
  explicit Calc(std::FILE* out, const FuncRegistry* registry = nullptr);
  Calc(const Calc&) = delete;
  Calc& operator=(const Calc&) = delete;

  /// Evaluates one input line, up to its end or a word that quits.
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
  void SendFailuresTo(std::FILE* err);
  /// The exit status the run has earned so far: 1 after a failure that
  /// counts, else 0.
  int ExitStatus() const { return failures_count_ && failures_ > 0 ? 1 : 0; }
  void ToggleDebug();
  void ToggleBatch();
  void ToggleStdin() { stdin_ = !stdin_; }
  void SetInt(Interpreter* handle) { interpreter = handle; }
  /// The line editor's prompt for the present modes and stack depth.
  std::string Prompt() const;
  /// The words that Tab completes, built on first use: only the line editor
  /// at a terminal asks, and a one-shot run need not pay for them.
  const lineedit::CompletionNode& Completer();

  bool debug = false;
  bool batch = false;
  bool stdin_ = false;  ///< results print without "= " (named stdin to users)
  Display display;      ///< how results and the stack listing print
  Stack stack;
  CalcHistory history;
  Interpreter* interpreter = nullptr;
  const FuncRegistry* registry;  ///< the script functions, or null

  std::FILE* out;

 private:
  friend struct WordActions;  // the vocabulary's actions (vocab.h)

  void simple(char op);
  void mathfunc(const Word& w);
  void batchfunc(const Word& w);
  void luafunc(std::string_view funcname, std::int64_t count);
  void help();
  /// With fewer than `n` values prints that `w` needs them and returns
  /// false; else takes a backup and returns true.
  bool needValues(const Word& w, std::size_t n);
  /// "N fix" and "N sci": takes N from the stack.
  void setDisplay(const Word& w, Display::Form form);
  /// Changes the display mode after a backup, so that undo can change it back.
  void changeDisplay(Display next);

  std::unique_ptr<lineedit::CompletionNode> completer_;
  std::string scratch_;  ///< reused for formatting
  Display display_before_;  ///< the mode before the last change of it
  std::uint64_t display_backup_ = 0;  ///< the stack's backup taken with that change
  std::FILE* err_;       ///< where Fail writes
  bool failures_count_ = false;
  std::size_t failures_ = 0;
  bool quit_ = false;  ///< set by "quit" and "exit" for Eval to report
};

/// Creates the calculator, writing to `out`, with the script functions of
/// `registry`.
std::unique_ptr<Calc> NewCalc(std::FILE* out = stdout, const FuncRegistry* registry = nullptr);

}  // namespace kalk
