// The calculator's words in one table: the evaluator's dispatch, the help
// listing and the completion tree are all drawn from it. Adding a word means
// adding one row to vocab.cc.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bigalloc.h"
#include "intmath.h"

namespace kalk {

struct Calc;
struct Word;

/// The classes of words, in the order the evaluator tries them after
/// numbers. Script functions are tried between kAggregate and kFunction, so
/// a script can take over a function or command word but nothing before.
enum class WordClass : std::uint8_t {
  kOperator,
  kConstant,
  kMath,
  kAggregate,
  kFunction,  ///< stack words and scientific functions
  kCommand,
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
};

/// One line of the help text: the label (the word's name when empty) filled
/// to 20 columns, a blank and the text; the label alone when the text is empty.
struct HelpLine {
  HelpSection section = HelpSection::kNone;
  std::string_view text = {};
  std::string_view label = {};
};

using WordAction = void (*)(Calc&, const Word&);

struct Word {
  std::string_view name;
  WordClass cls;
  WordAction action;
  HelpLine help;
  /// Place in the completion tree, counted from 1; 0 when Tab does not offer it.
  std::uint8_t complete = 0;

  // What the action works with; which of these a row fills depends on it.
  double value = 0;                             ///< a constant's value; a quantile's fraction
  double (*one)(double) = nullptr;              ///< f(x) of a one-value function
  double (*two)(double a, double b) = nullptr;  ///< f(a, b), b the top of the stack
  /// An aggregate's result from the values (top first) and a fraction: the
  /// row's `value`, or the percentage that "perc" takes divided by 100.
  double (*all)(std::span<const double> top_first, double p) = nullptr;
  /// The history line's format; its %f take the operand and the result of a
  /// one-value function, and the values `fill` names for a two-value one.
  const char* history = nullptr;
  /// For two-value functions: a (below the top), b (the top) or r (the
  /// result) for each %f of `history`, in order.
  const char* fill = nullptr;

  // Whole-number words: f(x) of the top value or f(a, b), as `operands`
  // says, which may refuse their operands; `needs` ends the message
  // "error: <name> needs ...".
  WholeResult (*whole1)(double x) = nullptr;
  WholeResult (*whole2)(double a, double b) = nullptr;
  const char* needs = nullptr;
  std::uint8_t operands = 0;
};

/// Every word, in the order of the help text.
std::span<const Word> Vocabulary();

/// The word named exactly `token`, or null. No allocation.
const Word* FindWord(std::string_view token);

/// The fixed help text: every section with its lines, joined by line feeds,
/// with no line feed after the last line.
std::string HelpText();

/// The words Tab offers, in the order it offers them.
std::vector<std::string_view> CompletionWords();

/// Appends "%-20s %s": `label` filled with blanks to 20 characters (counted
/// as UTF-8 code points; a longer label stays whole), a blank and `text`.
void AppendHelpColumns(std::string* out, std::string_view label, std::string_view text);

/// The actions of the words, defined with the calculator (calc.cc); the
/// table points at them.
struct WordActions {
  static void operate(Calc& c, const Word& w);
  static void constant(Calc& c, const Word& w);
  static void math(Calc& c, const Word& w);
  static void aggregate(Calc& c, const Word& w);
  static void help(Calc& c, const Word& w);
  static void quit(Calc& c, const Word& w);
  static void undo(Calc& c, const Word& w);
  static void dump(Calc& c, const Word& w);
  static void debug(Calc& c, const Word& w);
  static void undebug(Calc& c, const Word& w);
  static void shift(Calc& c, const Word& w);
  static void batch(Calc& c, const Word& w);
  static void clear(Calc& c, const Word& w);
  static void history(Calc& c, const Word& w);
  static void reverse(Calc& c, const Word& w);
  static void swap(Calc& c, const Word& w);
  static void dup(Calc& c, const Word& w);
  static void drop(Calc& c, const Word& w);
  static void over(Calc& c, const Word& w);
  static void rot(Calc& c, const Word& w);
  static void fix(Calc& c, const Word& w);
  static void sci(Calc& c, const Word& w);
  static void standard(Calc& c, const Word& w);
  // Statistics of the whole stack.
  static void percentile(Calc& c, const Word& w);
  static void summary(Calc& c, const Word& w);
  static void hist(Calc& c, const Word& w);
  // Whole numbers: the display modes in other bases, and the words of
  // intmath.h (calc_whole.cc).
  static void hex(Calc& c, const Word& w);
  static void oct(Calc& c, const Word& w);
  static void bin(Calc& c, const Word& w);
  static void whole(Calc& c, const Word& w);
  // The stack levels, registers, lastx and eng (stack_words.cc).
  static void pick(Calc& c, const Word& w);
  static void roll(Calc& c, const Word& w);
  static void rolld(Calc& c, const Word& w);
  static void dupn(Calc& c, const Word& w);
  static void dropn(Calc& c, const Word& w);
  static void depth(Calc& c, const Word& w);
  static void lastx(Calc& c, const Word& w);
  static void vars(Calc& c, const Word& w);
  static void eng(Calc& c, const Word& w);
};

}  // namespace kalk
