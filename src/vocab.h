// The calculator's words in one table: the dispatcher, the help listing
// and the completion tree are all drawn from it. A row is data: what the
// word does (a typed operation), where it is tried and whether it changes
// what undo gives back. Adding a word means adding one row to vocab.cc.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "intmath.h"

namespace kalk {

class Stack;

/// Where a word is tried. The operators, constants, math functions and
/// aggregates of the first release come before the script functions, so
/// that no script takes one over; the commands and every later word come
/// after them, so that a user's function of that name keeps working.
enum class Tried : std::uint8_t {
  kBeforeScripts,
  kAfterScripts,
};

/// The typed operation of a row, which the dispatcher (Calc::run in
/// words.cc) carries out with the row's data.
enum class Op : std::uint8_t {
  kOperator,    ///< + - * x / ^ on the top two, folding the stack in batch mode
  kConstant,    ///< pushes `value`
  kUnary,       ///< `one` of the top value
  kBinary,      ///< `two` of the top two; `folds` in batch mode
  kAggregate,   ///< `all` of the whole stack with the fraction `value`
  kPercentile,  ///< N from the top (0 to 100), then `all` of the values below it
  kFraction,    ///< N from the top (0 to under 0.5), then `all` of the values below it
  kWhole,       ///< `whole1` or `whole2`, which may refuse their operands
  kMove,        ///< `move` rearranges the stack; prints nothing
  kLevel,       ///< N from the top, from `least` to the depth below it, to `level`
  kMode,        ///< sets display mode `mode` (modes.h), N from the top if it takes one
  kCommand,     ///< `command`
  // Tokens that are no row of the table, carried out by the same steps.
  kScript,  ///< a script function
  kStore,   ///< "=name"
  kRecall,  ///< "@name"
};

/// The commands, which act on the calculator rather than compute.
enum class Command : std::uint8_t {
  kNone,
  kHelp,
  kDump,
  kHistory,
  kVars,
  kSummary,
  kHist,
  kDebug,
  kUndebug,
  kBatch,
  kUndo,
  kQuit,
  kDepth,
  kLastX,
  kRedo,
  kShow,
};

/// The parts of the help text, in the order they are printed.
enum class HelpSection : std::uint8_t {
  kNone,  ///< the word has no line of its own
  kCommands,
  kOperators,
  kMath,
  kMathOperators,
  kFunctions,
  kWhole,
  /// After the script functions, which the help has always ended with: the
  /// words that came later and have a line of their own.
  kMore,
};

/// One line of the help text: the label (the word's name when empty) filled
/// to 20 columns, a blank and the text; the label alone when the text is empty.
struct HelpLine {
  HelpSection section = HelpSection::kNone;
  std::string_view text = {};
  std::string_view label = {};
};

/// An aggregate's result from the values (top first) and a fraction: the
/// row's `value`, or the percentage that "perc" takes divided by 100.
using Aggregate = double (*)(std::span<const double> top_first, double p);

struct Word {
  std::string_view name = {};
  Op op = Op::kCommand;
  Tried tried = Tried::kAfterScripts;
  /// Whether the word changes what undo gives back (the stack, the modes,
  /// the registers, lastx): the dispatcher takes one undo record before it.
  /// A word that only looks, or toggles a setting that undo leaves alone,
  /// takes none.
  bool changes = true;
  bool offered = true;  ///< whether Tab offers it
  HelpLine help = {};
  /// The values it needs on the stack; fewer fail with "<name> needs two
  /// values on the stack" before anything changes.
  std::uint8_t operands = 0;
  /// With at least this many values on the stack, the top is the operand
  /// that "lastx" gives back afterwards; 0 for a word that consumes none.
  std::uint8_t consumes = 0;

  // What the operation works with; which of these a row fills depends on it.
  /// A constant's value; a quantile's fraction; the count of values a
  /// script function takes (kScript).
  double value = 0;
  double (*one)(double) = nullptr;              ///< kUnary
  double (*two)(double a, double b) = nullptr;  ///< kBinary: b is the top of the stack
  /// In the angle mode "deg", instead of `one` or `two`: the trigonometric
  /// functions in degrees.
  double (*one_in_degrees)(double) = nullptr;
  double (*two_in_degrees)(double a, double b) = nullptr;
  bool folds = false;       ///< kBinary: folds the whole stack in batch mode, as the operators do
  Aggregate all = nullptr;  ///< kAggregate, kPercentile, kFraction
  /// The history line's format; its %f take the operand and the result of a
  /// one-value function, and the values `fill` names for a two-value one.
  const char* history = nullptr;
  /// kBinary: a (below the top), b (the top) or r (the result) for each %f
  /// of `history`, in order.
  const char* fill = nullptr;
  /// kWhole: f(x) of the top value or f(a, b), as `operands` says; `needs`
  /// ends the message "error: <name> needs ..." when they refuse.
  WholeResult (*whole1)(double x) = nullptr;
  WholeResult (*whole2)(double a, double b) = nullptr;
  const char* needs = nullptr;
  void (*move)(Stack&) = nullptr;                  ///< kMove
  void (*level)(Stack&, std::size_t n) = nullptr;  ///< kLevel
  std::uint8_t least = 0;                          ///< kLevel: the smallest N
  std::uint8_t mode = 0;                           ///< kMode: its row of kModes
  Command command = Command::kNone;                ///< kCommand
};

/// Every word, in the order of the help text.
std::span<const Word> Vocabulary();

/// The word named exactly `token`, or null. No allocation.
const Word* FindWord(std::string_view token);

/// The row of a call of a script function that takes `count` values (-1:
/// the whole stack), which the table holds no row for; for a count that no
/// call may take, a row whose check refuses it.
const Word& ScriptWord(std::int64_t count);
/// The row of "=name" or "@name" with a valid name; null for any other token.
const Word* RegisterWord(std::string_view token);

/// The fixed help text: every section with its lines, joined by line feeds,
/// with no line feed after the last line.
std::string HelpText();

/// What the help prints after the script functions: a line feed, the
/// section of the later words with a line of their own, then every other
/// word and the constants by name; each line ended by a line feed.
std::string MoreHelpText();

/// The words Tab offers, in the order it offers them: those users have
/// known longest in their old order, then the others in the table's.
std::vector<std::string_view> CompletionWords();

/// Appends "%-20s %s": `label` filled with blanks to 20 characters (counted
/// as UTF-8 code points; a longer label stays whole), a blank and `text`.
void AppendHelpColumns(std::string* out, std::string_view label, std::string_view text);

}  // namespace kalk
