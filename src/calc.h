// The calculator: its state, the evaluator of a line, which pushes its
// numbers and hands each word to the one dispatcher (words.cc) that carries
// out the word's row of the table (vocab.cc), the result line and the
// failure messages. The calculation history has a file of its own.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc_history.h"
#include "modes.h"
#include "number_print.h"
#include "output.h"
#include "registers.h"
#include "stack.h"
#include "undo.h"

namespace kalk {

class FuncRegistry;
class Interpreter;
struct Word;

/// What the rest of the program does after a line.
enum class Outcome {
  kContinue,
  kQuit,     ///< "quit" or "exit": end the process at once
  kRefused,  ///< a word where `data_words` allows none: the rest of the line is left
  /// Memory ran out: the word that needed it failed, changing nothing, and
  /// the rest of the line is left. A run on data ends there, since every
  /// later result would be wrong.
  kOutOfMemory,
};

/// How Eval takes the words of lines that are data.
enum class DataWords : std::uint8_t {
  kRun,     ///< as everywhere
  kNote,    ///< run, and noted (Calc::noted_words) for a note at the end of the data
  kRefuse,  ///< the option --numbers: refused with a message, and Eval reports kRefused
};

struct Calc {
  /// Script function names come from `registry` (none when null), which
  /// must outlive the calculator; they are called through the interpreter
  /// given with SetInterpreter, and without one they are unknown words.
  explicit Calc(Sink out, const FuncRegistry* registry = nullptr);
  Calc(const Calc&) = delete;
  Calc& operator=(const Calc&) = delete;

  /// Evaluates one input line, up to its end or a word that quits, is
  /// refused or runs out of memory. Never throws: memory that runs out (any
  /// std::bad_alloc or std::length_error) is a failure like any other.
  Outcome Eval(std::string_view line);
  /// Pushes a number of the input, as Eval and the reading of data do: the
  /// stack's backup alone, not a whole undo record, since a push changes
  /// nothing else and numbers are the hot path (undo.h).
  void PushNumber(double value) {
    stack.Backup();
    stack.Push(value);
  }
  /// Prints the result line for the top of the stack.
  void Result();
  /// "DEBUG(calc): <msg>" in debug mode.
  void Debug(std::string_view msg);
  /// Reports that an operation failed outside any token: prints `message`
  /// and a line feed where failures go, and counts it. The failures of
  /// tokens go through the same steps with the token as their place.
  void Fail(std::string_view message) { failAt({}, message); }
  /// Reports a failure with `token` as its place, as a word's failure.
  void FailAt(std::string_view token, std::string_view message) { failAt(token, message); }
  /// With more than one undo level: undoes every backup of the stack taken
  /// since its count of backups was `backups`, as far as the levels reach;
  /// so a line that ran out of memory at the prompt leaves the state as it
  /// was before the line. With one level Eval has given back the failed word
  /// alone, which is all that one record holds.
  void GiveBackSince(std::uint64_t backups);
  /// Fails with "error: out of memory, with N values on the stack", `token`
  /// as its place; needs no memory to say at least "error: out of memory".
  void FailOutOfMemory(std::string_view token = {});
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
  /// The interpreter that calls the script functions; null: none.
  void SetInterpreter(Interpreter* handle) { interpreter = handle; }
  /// Keeps `n` undo records from now on (1 by default): with more, each
  /// "undo" goes one step further back and "redo" takes an undo back.
  /// REQUIRES: n >= 1, before the first line.
  void SetUndoLevels(std::size_t n);
  /// The line editor's prompt for the present modes and stack depth.
  std::string Prompt() const;
  /// The names Tab offers that change during the run: "@" with the name of
  /// each register, then the script functions.
  std::vector<std::string> CompletionNames() const;

  bool debug = false;
  bool batch = false;
  bool stdin_ = false;  ///< results print without "= " (named stdin to users)
  DataWords data_words = DataWords::kRun;
  /// The words that ran while `data_words` was kNote: how many, and the
  /// first one's place ("line 3: -").
  struct NotedWords {
    std::uint64_t count = 0;
    std::string first;
  } noted_words;
  /// The missing values that the reading of data skipped, which summary counts.
  std::size_t skipped_missing = 0;
  /// Set when a one-shot run leaves data on standard input unread: the
  /// message with which a statistic that finds no values fails.
  std::string unread_input;
  Modes modes;  ///< how results and the stack listing print
  LastX lastx;  ///< what "lastx" gives back
  /// The width of the output in columns, for listings that fill it: main.cc
  /// points it at the terminal's; null means 80.
  int (*columns)() = nullptr;
  bool utf8 = true;           ///< whether the output may hold characters beyond ASCII
  std::size_t hist_bins = 0;  ///< the bins hist draws (1 to kMostBins), or 0 for its own count
  Stack stack;
  CalcHistory history;
  Interpreter* interpreter = nullptr;
  const FuncRegistry* registry;  ///< the script functions, or null
  Registers registers;           ///< "=name", "@name", "vars"; scripts may set them at start

  Sink out;  ///< results, listings and traces

 private:
  /// The script functions a line may call: those registered before it began.
  struct Scripts {
    bool any;
    std::uint64_t generation;
  };
  /// What the check of a word found: whether it may go on, and the value
  /// it read or computed on the way (N, a percentage's fraction, a
  /// whole-number result, a script function's result).
  struct Checked {
    bool ok;
    double value;
  };
  /// What an operation did, for the dispatcher to finish the word.
  enum class Done : std::uint8_t {
    kSilent,  ///< nothing more to print (or it failed, and said so)
    kPrint,   ///< the result line of the new top follows
    kQuit,
  };

  /// Runs a token that is no number: the first class of words it fits, in
  /// their fixed order, or the message of an unknown word.
  Outcome evalWord(std::string_view token, Scripts scripts);
  /// Memory ran out in the line that ends at `end`: the word being
  /// evaluated, if any, gives back what it changed, and the failure is
  /// reported.
  [[gnu::cold, gnu::noinline]] Outcome outOfMemory(const char* end);
  /// Undoes the last backup, as "undo" does, without a message when there
  /// is none.
  void giveBackLast();

  // The dispatcher and the operations (words.cc).
  /// Takes a word through the same steps as every other: checks its
  /// operands, takes one undo record when its row changes state, notes
  /// lastx, applies it and prints its result.
  Outcome run(const Word& w, std::string_view token);
  /// Reads and checks what `w` takes, changing nothing; says what is
  /// missing when it fails.
  Checked check(const Word& w, std::string_view token);
  /// The one place where undo records are taken. An operator, which never
  /// sets a mode, says so, so that its short path skips the question.
  void record(const Word& w, bool may_set_modes = true);
  /// The operation of a row.
  Done apply(const Word& w, std::string_view token, double value);
  Done command(const Word& w, std::string_view token);
  Done operate(char op, std::string_view token);
  Done fold(char op, std::string_view token);
  void math(const Word& w);
  /// An aggregate over the whole stack; `p` goes to the row's function.
  /// With `pop_first` the top value (perc's N) is not one of the values.
  /// REQUIRES: the stack is not empty when `pop_first`.
  void aggregate(const Word& w, double p, bool pop_first);
  void help();
  void undo(std::string_view token);
  /// Result in a display mode other than the shortest form.
  void resultInMode(double v);

  /// Fails with `unread_input` when it is set; whether it did.
  bool unreadInput(std::string_view token);
  /// Keeps the place of the first word that ran among the data.
  [[gnu::cold, gnu::noinline]] void noteFirstWord(std::string_view token);
  /// Prints a failure message, with `token` as its place in a script run.
  void failAt(std::string_view token, std::string_view message);
  /// Fails with "error: <token> needs two values on the stack" for `n` of 2.
  void failNeeds(std::string_view token, std::size_t n);
  /// Fails with the message "error: <token>" and `parts` after it, as in
  /// "error: swap needs two values on the stack".
  void failWord(std::string_view token, std::initializer_list<std::string_view> parts);

  UndoRecord undo_;
  /// Where the word being evaluated begins (null between words), and the
  /// stack's count of backups before it: what memory that runs out in it
  /// must report and give back.
  const char* word_at_ = nullptr;
  std::uint64_t word_backups_ = 0;
  // More than one undo record: the records below undo_, oldest first, each
  // named by the stack's backup it goes with (none for a number's push, which
  // changes the stack alone), and what "redo" gives back, the last one last.
  struct Redone {
    UndoRecord record;  ///< the record that the undo gave back, to be current again
    Modes modes;
    LastX lastx;
    double register_after = 0;  ///< the value that the record's "=name" had set
  };
  std::deque<UndoRecord> older_records_;
  std::vector<Redone> redo_records_;
  /// A new backup of the stack: the current record joins the older ones.
  static void keepRecord(void* calc);
  /// The record of the stack's current backup (an empty one for a number's
  /// push) goes among the older ones, before the backup moves there too.
  void keepCurrentRecord();
  void undoLevel(std::string_view token);
  void redo(std::string_view token);
  /// Gives back what `r` says its word changed, besides the stack.
  void giveBack(const UndoRecord& r);
  std::string scratch_;  ///< reused for formatting
  Sink err_;             ///< where failures go
  std::function<std::uint64_t()> line_number_;
  bool failures_count_ = false;
  std::size_t failures_ = 0;
};

/// Creates the calculator, writing to `out`, with the script functions of
/// `registry`.
std::unique_ptr<Calc> NewCalc(Sink out = stdout, const FuncRegistry* registry = nullptr);

}  // namespace kalk
