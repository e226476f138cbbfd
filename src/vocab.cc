#include "vocab.h"

#include "degrees.h"
#include "interpreter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "modes.h"
#include "registers.h"
#include "stack.h"
#include "stats.h"
#include "text.h"

namespace kalk {

namespace {

using S = HelpSection;
using T = Tried;

// The mode of a marker row (see modes() below): no row of kModes.
constexpr std::uint8_t kNoMode = 0xff;

// Row builders, one per kind of word. Each makes its row whole.
constexpr Word command(std::string_view name, Command command, HelpLine help = {},
                       bool offered = true) {
  return {.name = name, .changes = false, .offered = offered, .help = help, .command = command};
}
// A command that changes the stack, as "clear" does.
constexpr Word stackCommand(std::string_view name, void (*move)(Stack&), HelpLine help = {}) {
  return {.name = name, .op = Op::kMove, .help = help, .move = move};
}
constexpr Word op(std::string_view name, HelpLine help = {}, bool offered = true) {
  return {.name = name,
          .op = Op::kOperator,
          .tried = T::kBeforeScripts,
          .offered = offered,
          .help = help,
          .consumes = 2};
}
constexpr Word constant(std::string_view name, double value, bool offered = true) {
  return {.name = name,
          .op = Op::kConstant,
          .tried = T::kBeforeScripts,
          .offered = offered,
          .value = value};
}
constexpr Word unary(std::string_view name, T tried, double (*f)(double), const char* history,
                     HelpLine help) {
  return {.name = name,
          .op = Op::kUnary,
          .tried = tried,
          .help = help,
          .consumes = 1,
          .one = f,
          .history = history};
}
// The two-value math functions of the first release fold the stack in batch
// mode, as the operators do; the later ones act once, as sqrt does.
constexpr Word binary(std::string_view name, T tried, double (*f)(double, double),
                      const char* history, const char* fill, HelpLine help = {},
                      bool offered = true) {
  return {.name = name,
          .op = Op::kBinary,
          .tried = tried,
          .offered = offered,
          .help = help,
          .consumes = 1,
          .two = f,
          .folds = tried == T::kBeforeScripts,
          .history = history,
          .fill = fill};
}
// atan2, with its form for the angle mode "deg".
constexpr Word atan2Row() {
  Word w = binary("atan2", T::kAfterScripts, [](double a, double b) { return std::atan2(a, b); },
                  "atan2(%f, %f) = %f", "abr",
                  {S::kFunctions, "arc tangent of a/b, in radians (a b atan2)"});
  w.two_in_degrees = Atan2Degrees;
  return w;
}
// A word that rearranges `operands` values and prints nothing.
constexpr Word stackWord(std::string_view name, std::uint8_t operands, void (*move)(Stack&),
                         std::string_view help) {
  return {.name = name,
          .op = Op::kMove,
          .help = {S::kFunctions, help},
          .operands = operands,
          .move = move};
}
// A word that takes N from the top and moves levels with it.
constexpr Word levelWord(std::string_view name, std::uint8_t least,
                         void (*level)(Stack&, std::size_t), std::string_view help) {
  return {.name = name,
          .op = Op::kLevel,
          .help = {S::kFunctions, help},
          .level = level,
          .least = least};
}
constexpr Word function(std::string_view name, double (*f)(double), const char* history,
                        std::string_view help) {
  return unary(name, T::kAfterScripts, f, history, {S::kFunctions, help});
}
// A trigonometric function, with its form for the angle mode "deg".
constexpr Word angle(std::string_view name, double (*f)(double), double (*in_degrees)(double),
                     const char* history, std::string_view help) {
  Word w = function(name, f, history, help);
  w.one_in_degrees = in_degrees;
  return w;
}
constexpr Word aggregate(std::string_view name, Aggregate f, const char* history,
                         HelpLine help = {}) {
  return {.name = name,
          .op = Op::kAggregate,
          .tried = T::kBeforeScripts,
          .help = help,
          .consumes = 1,
          .all = f,
          .history = history};
}
// The statistics came later than the aggregates above, so they are tried
// after the script functions; `p` is a quantile's fraction.
constexpr Word statistic(std::string_view name, Aggregate f, std::string_view help,
                         const char* history, double p = 0, Op op = Op::kAggregate) {
  return {.name = name,
          .op = op,
          .help = {S::kFunctions, help},
          .consumes = 1,
          .value = p,
          .all = f,
          .history = history};
}
// Second names of older words, tried after the script functions, so that a
// script's own function of that name keeps working. Help lists only the first.
constexpr Word secondConstant(std::string_view name, double value) {
  return {.name = name, .op = Op::kConstant, .value = value};
}
constexpr Word secondFunction(std::string_view name, double (*f)(double), const char* history) {
  return unary(name, T::kAfterScripts, f, history, {});
}
// A whole-number word of one operand or of two.
constexpr Word whole1(std::string_view name, WholeResult (*f)(double), const char* history,
                      const char* needs, HelpLine help = {}) {
  return {.name = name,
          .op = Op::kWhole,
          .help = help,
          .operands = 1,
          .consumes = 1,
          .history = history,
          .whole1 = f,
          .needs = needs};
}
constexpr Word whole2(std::string_view name, WholeResult (*f)(double, double), const char* history,
                      const char* needs, HelpLine help = {}) {
  return {.name = name,
          .op = Op::kWhole,
          .help = help,
          .operands = 2,
          .consumes = 2,
          .history = history,
          .whole2 = f,
          .needs = needs};
}
// Stands for the rows of the display modes listed in `section`, in the
// order of their table; the table below is made with them in its place.
constexpr Word modes(HelpSection section) {
  return {.op = Op::kMode, .help = {section}, .mode = kNoMode};
}

// The stack words print nothing and add no history line. Each step goes
// through Pop and Push, so the stack's trace shows it.
void swapTop(Stack& s) {
  double b = s.Pop();
  double a = s.Pop();
  s.Push(b);
  s.Push(a);
}
void dupTop(Stack& s) { s.Push(s.Last()); }
void dropTop(Stack& s) { s.Shift(); }
void overTop(Stack& s) {
  const Values& values = s.values();
  s.Push(values[values.size() - 2]);
}
void rotTop(Stack& s) {
  double top = s.Pop();
  double middle = s.Pop();
  double third = s.Pop();
  s.Push(middle);
  s.Push(top);
  s.Push(third);
}
void clearAll(Stack& s) { s.Clear(); }
void reverseAll(Stack& s) { s.Reverse(); }

// The aggregates see the values in the order they are popped, top first.
// max and min compare strictly: of equal values the one nearer the top
// stays, and a NaN never replaces the running value.
double maxOf(std::span<const double> v, double) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x > m ? x : m;
  return m;
}
double minOf(std::span<const double> v, double) {
  double m = v.empty() ? 0 : v[0];
  for (double x : v) m = x < m ? x : m;
  return m;
}
double meanOf(std::span<const double> v, double) { return Mean(v); }
double medianOf(std::span<const double> v, double) { return Median(v); }
double quantileOf(std::span<const double> v, double p) { return Quantile(v, p); }
double percentileOf(std::span<const double> v, double n) { return Percentile(v, n); }

// Shared by a word and its second name.
constexpr double kPi = 3.141592653589793;
double log10Of(double x) { return std::log10(x); }

// What the bitwise words take, for their messages.
constexpr const char* kBits = "two whole numbers from -2^63 to 2^64-1";
constexpr const char* kBit = "a whole number from -2^63 to 2^64-1";
constexpr const char* kShift = "a whole number from -2^63 to 2^64-1 and a count from 0 to 63";

// In the order of the help text, with the display modes where the help
// lists them.
constexpr Word kRows[] = {
    command("batch", Command::kBatch, {S::kCommands, "toggle batch mode"}),
    command("debug", Command::kDebug, {S::kCommands, "toggle debug output"}),
    command("dump", Command::kDump, {S::kCommands, "display the stack contents"}),
    stackCommand("clear", clearAll, {S::kCommands, "clear the whole stack"}),
    stackCommand("shift", dropTop, {S::kCommands, "remove the last element of the stack"}),
    command("history", Command::kHistory, {S::kCommands, "display calculation history"}),
    command("help", Command::kHelp, {S::kCommands, "show this message", "help|?"}),
    command("?", Command::kHelp, {}, false),
    command("quit", Command::kQuit, {S::kCommands, "exit program", "quit|exit|c-d|c-c"}),
    command("exit", Command::kQuit),
    // Undo gives back a record; it takes none.
    command("undo", Command::kUndo),
    command("undebug", Command::kUndebug),
    stackCommand("reverse", reverseAll),
    // The later words of the prompt, which the help lists after the script
    // functions. Redo gives back a record, as undo does; show takes N from
    // the stack and changes a mode.
    command("redo", Command::kRedo,
            {S::kMore, "take the last undo back (with --undo=N for N from 2 on)"}),
    {.name = "show",
     .help = {S::kMore, "N show: the top N levels drawn above the prompt; 0 stops"},
     .command = Command::kShow},
    modes(S::kMore),

    op("+", {S::kOperators, "", "basic operators: + - x /"}),
    op("-"),
    op("*"),
    op("x", {}, false),
    op("/"),

    unary("sqrt", T::kBeforeScripts, [](double x) { return std::sqrt(x); }, "sqrt(%f) = %f",
          {S::kMath, "square root"}),
    binary(
        "mod", T::kBeforeScripts, [](double a, double b) { return std::remainder(a, b); },
        "remainderf(%f / %f) = %f", "abr", {S::kMath, "remainder of division"}, false),
    binary(
        "remainder", T::kBeforeScripts, [](double a, double b) { return std::remainder(a, b); },
        "remainderf(%f / %f) = %f", "abr"),
    aggregate("max", maxOf, "max(all)", {S::kMath, "max of all values"}),
    aggregate("min", minOf, "min(all)", {S::kMath, "min of all values"}),
    aggregate("mean", meanOf, "avg(all)", {S::kMath, "mean of all values (alias: avg)"}),
    aggregate("avg", meanOf, "avg(all)"),
    aggregate("median", medianOf, "median(all)", {S::kMath, "median of all values"}),
    // The base is divided by 100 first, then multiplied by the percentage.
    binary("%", T::kBeforeScripts, [](double a, double b) { return b * (a / 100); },
           "%f percent of %f = %f", "bar", {S::kMath, "percent"}),
    binary("%-", T::kBeforeScripts, [](double a, double b) { return a - b * (a / 100); },
           "%f minus %f percent of %f = %f", "abar", {S::kMath, "substract percent"}),
    binary("%+", T::kBeforeScripts, [](double a, double b) { return a + b * (a / 100); },
           "%f plus %f percent of %f = %f", "abar", {S::kMath, "add percent"}),

    op("^", {S::kMathOperators, "power"}),

    // The doubles nearest to each constant.
    constant("E", 2.718281828459045, false),
    constant("Pi", kPi),
    constant("Phi", 1.618033988749895),
    constant("Sqrt2", 1.4142135623730951),
    constant("SqrtE", 1.6487212707001282),
    constant("SqrtPi", 1.772453850905516),
    constant("SqrtPhi", 1.272019649514069),
    constant("Ln2", 0.6931471805599453),
    constant("Log2E", 1.4426950408889634),
    constant("Ln10", 2.302585092994046),
    constant("Log10E", 0.4342944819032518),

    // Words added after the ones above had long been in use. They come after
    // the script functions, so a script's own "swap" or "ln" keeps working.
    stackWord("swap", 2, swapTop, "exchange the top two values"),
    stackWord("dup", 1, dupTop, "push a copy of the top value"),
    stackWord("drop", 1, dropTop, "remove the top value"),
    stackWord("over", 2, overTop, "push a copy of the value below the top"),
    stackWord("rot", 3, rotTop, "move the third value to the top: a b c to b c a"),
    // The stack levels, counted from 1 at the top, lastx and the registers.
    // "vars" only lists, as "dump" does, so it takes no record and stands
    // with the commands.
    levelWord(
        "pick", 1, [](Stack& s, std::size_t n) { s.Pick(n); },
        "N pick: push a copy of level N (level 1 is the top)"),
    levelWord(
        "roll", 1, [](Stack& s, std::size_t n) { s.Roll(n); }, "N roll: move level N to the top"),
    levelWord(
        "rolld", 1, [](Stack& s, std::size_t n) { s.RollDown(n); },
        "N rolld: move the top down to level N"),
    levelWord(
        "dupn", 0, [](Stack& s, std::size_t n) { s.DupN(n); },
        "N dupn: push copies of the top N values"),
    levelWord(
        "dropn", 0, [](Stack& s, std::size_t n) { s.DropN(n); },
        "N dropn: remove the top N values"),
    {.name = "depth",
     .help = {S::kFunctions, "push the number of values on the stack"},
     .command = Command::kDepth},
    {.name = "lastx",
     .help = {S::kFunctions, "push the top operand of the last operator or function"},
     .command = Command::kLastX},
    command("vars", Command::kVars,
            {S::kFunctions, "list the registers: =name stores the top, @name pushes it"}),
    function(
        "neg", [](double x) { return -x; }, "neg(%f) = %f", "change the sign"),
    function(
        "inv", [](double x) { return 1 / x; }, "inv(%f) = %f", "reciprocal, 1/x"),
    function(
        "abs", [](double x) { return std::fabs(x); }, "abs(%f) = %f", "absolute value"),
    function(
        "ln", [](double x) { return std::log(x); }, "ln(%f) = %f", "natural logarithm"),
    function("log", log10Of, "log(%f) = %f", "logarithm to base 10 (alias: log10)"),
    function(
        "log2", [](double x) { return std::log2(x); }, "log2(%f) = %f", "logarithm to base 2"),
    function(
        "exp", [](double x) { return std::exp(x); }, "exp(%f) = %f", "e to the power x"),
    angle(
        "sin", [](double x) { return std::sin(x); }, SinDegrees, "sin(%f) = %f",
        "sine, in radians"),
    angle(
        "cos", [](double x) { return std::cos(x); }, CosDegrees, "cos(%f) = %f",
        "cosine, in radians"),
    angle(
        "tan", [](double x) { return std::tan(x); }, TanDegrees, "tan(%f) = %f",
        "tangent, in radians"),
    angle(
        "asin", [](double x) { return std::asin(x); }, AsinDegrees, "asin(%f) = %f",
        "arc sine, in radians"),
    angle(
        "acos", [](double x) { return std::acos(x); }, AcosDegrees, "acos(%f) = %f",
        "arc cosine, in radians"),
    angle(
        "atan", [](double x) { return std::atan(x); }, AtanDegrees, "atan(%f) = %f",
        "arc tangent, in radians"),
    atan2Row(),
    binary("hypot", T::kAfterScripts, [](double a, double b) { return std::hypot(a, b); },
           "hypot(%f, %f) = %f", "abr", {S::kFunctions, "square root of a*a + b*b (a b hypot)"}),
    function(
        "floor", [](double x) { return std::floor(x); }, "floor(%f) = %f", "round down"),
    function(
        "ceil", [](double x) { return std::ceil(x); }, "ceil(%f) = %f", "round up"),
    function(
        "round", [](double x) { return std::round(x); }, "round(%f) = %f",
        "round to the nearest, halves away from zero"),
    function(
        "trunc", [](double x) { return std::trunc(x); }, "trunc(%f) = %f", "round toward zero"),
    modes(S::kFunctions),

    // Second names that users of other calculators type first.
    secondConstant("pi", kPi),
    secondFunction("log10", log10Of, "log(%f) = %f"),

    // Statistics of the whole stack, in any mode.
    statistic(
        "count", [](std::span<const double> v, double) { return static_cast<double>(v.size()); },
        "number of values", "count(all)"),
    statistic(
        "sum", [](std::span<const double> v, double) { return CompensatedSum(v); },
        "sum of all values, compensated for rounding", "sum(all)"),
    statistic(
        "var", [](std::span<const double> v, double) { return Variance(v, Divisor::kSample); },
        "sample variance of all values (divisor n-1)", "var(all)"),
    statistic(
        "stdev",
        [](std::span<const double> v, double) { return StandardDeviation(v, Divisor::kSample); },
        "sample standard deviation of all values", "stdev(all)"),
    statistic(
        "pvar", [](std::span<const double> v, double) { return Variance(v, Divisor::kPopulation); },
        "population variance of all values (divisor n)", "pvar(all)"),
    statistic(
        "pstdev",
        [](std::span<const double> v, double) {
          return StandardDeviation(v, Divisor::kPopulation);
        },
        "population standard deviation of all values", "pstdev(all)"),
    statistic("q1", quantileOf, "first quartile of all values", "q1(all)", 0.25),
    statistic("q3", quantileOf, "third quartile of all values", "q3(all)", 0.75),
    statistic("perc", percentileOf, "N perc: N-th percentile of all values (N from 0 to 100)",
              "perc(all)", 0, Op::kPercentile),
    statistic(
        "iqr", [](std::span<const double> v, double) { return InterquartileRange(v); },
        "interquartile range of all values, q3 - q1", "iqr(all)"),
    statistic(
        "range", [](std::span<const double> v, double) { return Range(v); },
        "largest minus smallest value", "range(all)"),
    statistic(
        "geomean", [](std::span<const double> v, double) { return GeometricMean(v); },
        "geometric mean of all values", "geomean(all)"),
    statistic(
        "harmmean", [](std::span<const double> v, double) { return HarmonicMean(v); },
        "harmonic mean of all values", "harmmean(all)"),
    statistic(
        "mode", [](std::span<const double> v, double) { return MostFrequent(v); },
        "most frequent value, the least of equally frequent ones", "mode(all)"),
    statistic(
        "trimmean", [](std::span<const double> v, double n) { return TrimmedMean(v, n); },
        "N trimmean: mean without the fraction N (0 to under 0.5) at each end", "trimmean(all)", 0,
        Op::kFraction),
    statistic(
        "mad",
        [](std::span<const double> v, double) { return MedianAbsoluteDeviation(v, kMadScale); },
        "median absolute deviation from the median, times 1.4826 as R's mad", "mad(all)"),
    statistic(
        "madraw", [](std::span<const double> v, double) { return MedianAbsoluteDeviation(v, 1); },
        "median absolute deviation from the median, unscaled", "madraw(all)"),
    statistic(
        "skew", [](std::span<const double> v, double) { return Skewness(v); },
        "sample skewness G1 (adjusted Fisher-Pearson)", "skew(all)"),
    statistic(
        "kurt", [](std::span<const double> v, double) { return Kurtosis(v); },
        "sample excess kurtosis G2", "kurt(all)"),
    // They only look: the stack, its backup and the history stay as they were.
    command("summary", Command::kSummary,
            {S::kFunctions, "print count, min, quartiles, mean, max and stdev; the stack stays"}),
    {.name = "hist",
     .changes = false,
     .help = {S::kFunctions, "print a histogram of all values; the stack stays"},
     .operands = 1,
     .command = Command::kHist},

    // Whole numbers, for programmers and for counting.
    modes(S::kWhole),
    whole2("and", BitAnd, "and(%f, %f) = %f", kBits,
           {S::kWhole, "bitwise and, or, exclusive or (64 bits)", "and|or|xor"}),
    whole2("or", BitOr, "or(%f, %f) = %f", kBits),
    whole2("xor", BitXor, "xor(%f, %f) = %f", kBits),
    whole1("not", BitNot, "not(%f) = %f", kBit, {S::kWhole, "bitwise complement: 5 not is -6"}),
    whole2("shl", ShiftLeft, "shl(%f, %f) = %f", kShift,
           {S::kWhole, "a n shl is a*2^n, a n shr is a/2^n rounded down", "shl|shr"}),
    whole2("shr", ShiftRight, "shr(%f, %f) = %f", kShift),
    whole1("fact", Factorial, "fact(%f) = %f", "a whole number of 0 or more",
           {S::kWhole, "factorial n! (+Inf past 170)"}),
    whole2("comb", Combinations, "comb(%f, %f) = %f", "two whole numbers of 0 or more",
           {S::kWhole, "n k comb: n choose k; n k perm: n!/(n-k)!", "comb|perm"}),
    whole2("perm", Permutations, "perm(%f, %f) = %f", "two whole numbers of 0 or more"),
    whole2("gcd", Gcd, "gcd(%f, %f) = %f", "two whole numbers",
           {S::kWhole, "greatest common divisor, least common multiple", "gcd|lcm"}),
    whole2("lcm", Lcm, "lcm(%f, %f) = %f", "two whole numbers"),
    // Any two numbers, fractions too; it never refuses them.
    whole2("modulo", [](double a, double b) { return WholeResult{FlooredModulo(a, b)}; },
           "modulo(%f, %f) = %f", nullptr,
           {S::kWhole, "a b modulo: remainder with the sign of b (-7 3 modulo is 2)"}),
};

// The row of display mode `i`.
constexpr Word modeWord(std::size_t i) {
  const Mode& m = kModes[i];
  return {.name = m.word, .op = Op::kMode, .help = m.help, .mode = static_cast<std::uint8_t>(i)};
}

constexpr bool isMarker(const Word& w) { return w.op == Op::kMode && w.mode == kNoMode; }

constexpr std::size_t expandedCount() {
  std::size_t n = 0;
  for (const Word& w : kRows) {
    if (!isMarker(w)) {
      ++n;
      continue;
    }
    for (const Mode& m : kModes) n += m.listed_in == w.help.section;
  }
  return n;
}

// The rows with each marker replaced by its display modes.
constexpr std::array<Word, expandedCount()> expanded() {
  std::array<Word, expandedCount()> words{};
  std::size_t n = 0;
  for (const Word& w : kRows) {
    if (!isMarker(w)) {
      words[n++] = w;
      continue;
    }
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
      if (kModes[i].listed_in == w.help.section) words[n++] = modeWord(i);
    }
  }
  return words;
}

constexpr std::array<Word, expandedCount()> kWords = expanded();

// The words Tab offered before this table existed, in the order users know;
// the others follow in the table's order.
constexpr std::string_view kFirstOffered[] = {
    "dump",   "reverse", "debug", "undebug", "clear", "batch",  "shift", "undo",
    "help",   "history", "exit",  "quit",    "+",     "-",      "*",     "/",
    "^",      "%",       "%-",    "%+",      "Pi",    "Phi",    "Sqrt2", "SqrtE",
    "SqrtPi", "SqrtPhi", "Ln2",   "Log2E",   "Ln10",  "Log10E", "sqrt",  "remainder",
    "avg",    "mean",    "min",   "max",     "median"};

constexpr std::size_t kCount = std::size(kWords);

// Ties a help section to its title. The section is independent of a word's class: "vars" is a
// command but is listed among the functions.
struct Section {
  HelpSection id;
  std::string_view title;
};
// The order here is the order of the help text. A section missing from this list would drop its
// rows from the help without any error, so a new HelpSection needs an entry.
constexpr Section kSections[] = {
    {S::kCommands, "Available commands:"},
    {S::kOperators, "Available operators:"},
    {S::kMath, "Available math functions:"},
    {S::kMathOperators, "Math operators:"},
    {S::kFunctions, "Stack words, functions and display modes:"},
    {S::kWhole, "Whole numbers:"},
};

// ---------------------------------------------------------------------------
// Lookup: one-character words by their character, the others through an
// open-addressing hash table built at compile time.

constexpr std::size_t kSlots = 256;
// The lookup relies on this twice. Empty slots must remain, or the probe loop in findLong would
// not end for an unknown word. And with at most 128 rows, a row index plus one fits the
// std::uint8_t entries of Index.
static_assert(kSlots >= 2 * kCount, "keep the hash table at most half full");

// Computed from the table, so that a longer new name raises the limit by itself. At present
// "remainder" sets it, with 9 bytes.
constexpr std::size_t longestName() {
  std::size_t n = 0;
  for (const Word& w : kWords) n = std::max(n, w.name.size());
  return n;
}
constexpr std::size_t kLongest = longestName();

// Runs at compile time to place the names and at run time to find them. Both must give the same
// number for the same bytes, so there is only this one function.
constexpr std::uint32_t hashName(std::string_view s) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : s) {
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
    // would flip the upper bits of h as well, making the result depend on the platform.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// Entries are row indexes plus one; 0 marks an empty slot.
using Index = std::array<std::uint8_t, kSlots>;

// Needs one entry for each value of an unsigned char, so kSlots must not go below 256 even if the
// hash table could be smaller.
constexpr Index byCharacter() {
  Index index{};
  for (std::size_t i = 0; i < kCount; ++i) {
    if (kWords[i].name.size() == 1) index[static_cast<unsigned char>(kWords[i].name[0])] = i + 1;
  }
  return index;
}

// Linear probing: a name whose slot is taken moves to the next free one, wrapping from 255 to 0.
// findLong must step in exactly the same way.
constexpr Index byHash() {
  Index index{};
  for (std::size_t i = 0; i < kCount; ++i) {
    // One-character names are left out because FindWord looks them up in kByCharacter only; here
    // they would just lengthen the probe chains.
    if (kWords[i].name.size() < 2) continue;
    std::size_t slot = hashName(kWords[i].name) % kSlots;
    while (index[slot] != 0) slot = (slot + 1) % kSlots;
    index[slot] = i + 1;
  }
  return index;
}

constexpr Index kByCharacter = byCharacter();
constexpr Index kByHash = byHash();

// What the table must hold for the lookup, help and completion to work.
constexpr bool namesAreUnique() {
  for (std::size_t i = 0; i < kCount; ++i) {
    // An empty name fits neither index, and FindWord returns null for an empty token.
    if (kWords[i].name.empty()) return false;
    for (std::size_t j = i + 1; j < kCount; ++j) {
      // With equal names one row could not be reached: in the hash table the probe stops at the
      // earlier row, while in the character index the later row overwrites the earlier. Case
      // counts, so "Pi" and "pi" are two names.
      if (kWords[i].name == kWords[j].name) return false;
    }
  }
  return true;
}
static_assert(namesAreUnique());

// The words first offered are words of the table that Tab offers, each once.
constexpr bool firstOfferedAreOfferedWords() {
  for (std::size_t i = 0; i < std::size(kFirstOffered); ++i) {
    std::size_t found = 0;
    for (const Word& w : kWords) found += w.offered && w.name == kFirstOffered[i];
    if (found != 1) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kFirstOffered[j] == kFirstOffered[i]) return false;
    }
  }
  return true;
}
static_assert(firstOfferedAreOfferedWords());

// Every row is whole: a marker left over would be a word without a name,
// and the rows of each kind have the data their operation reads.
constexpr bool rowsAreWhole() {
  for (const Word& w : kWords) {
    switch (w.op) {
      case Op::kUnary:
        if (w.one == nullptr || w.history == nullptr) return false;
        break;
      case Op::kBinary:
        if (w.two == nullptr || w.fill == nullptr) return false;
        break;
      case Op::kAggregate:
      case Op::kPercentile:
      case Op::kFraction:
        if (w.all == nullptr || w.history == nullptr) return false;
        break;
      case Op::kWhole:
        // Its functions live in intmath.cc, whose addresses a constant
        // expression cannot test in every build: the count stands for them.
        if (w.operands < 1 || w.operands > 2) return false;
        break;
      case Op::kMove:
        if (w.move == nullptr || w.operands > 3) return false;
        break;
      case Op::kLevel:
        if (w.level == nullptr) return false;
        break;
      case Op::kMode:
        if (w.mode >= std::size(kModes)) return false;
        break;
      case Op::kCommand:
        if (w.command == Command::kNone) return false;
        break;
      case Op::kOperator:
        // What the dispatcher's short path for operators takes as known.
        if (w.operands != 0 || w.consumes != 2 || !w.changes || w.name.size() != 1) return false;
        break;
      case Op::kConstant: break;
      case Op::kScript:
      case Op::kStore:
      case Op::kRecall: return false;
    }
  }
  return true;
}
// The sanitizers' builds cannot compare the addresses of functions in a
// constant expression; every other build checks the table as it compiles.
#ifndef __SANITIZE_ADDRESS__
static_assert(rowsAreWhole());
#endif

// Every display mode has its word.
constexpr bool everyModeHasItsWord() {
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    std::size_t found = 0;
    for (const Word& w : kWords) found += w.op == Op::kMode && w.mode == i;
    if (found != 1) return false;
  }
  return true;
}
static_assert(everyModeHasItsWord());

// Counts the exact pair %f, so a form such as %.2f would be missed. The format must not be null,
// which is why the caller passes only rows that have operands or a two-operand function.
constexpr std::size_t countValues(const char* format) {
  std::size_t n = 0;
  for (const char* p = format; *p; ++p) {
    // Reading p[1] stays within the string: p[0] is not the terminator here, so p[1] is at worst
    // the terminator itself.
    if (p[0] == '%' && p[1] == 'f') ++n;
  }
  return n;
}

constexpr bool fillsMatchFormats() {
  for (const Word& w : kWords) {
    if (w.op == Op::kWhole && countValues(w.history) != w.operands + 1u) return false;
    if (w.two == nullptr) continue;
    if (std::string_view(w.fill).size() != countValues(w.history)) return false;
    if (std::string_view(w.fill).find_first_not_of("abr") != std::string_view::npos) return false;
  }
  return true;
}
static_assert(fillsMatchFormats());

}  // namespace

// The span views static storage, so it and pointers to its rows stay valid for the whole run.
std::span<const Word> Vocabulary() { return kWords; }

namespace {

// The tokens that are no word of the table. A script function's values
// are checked by its call; "=name" needs the value it stores and leaves the
// stack as it is.

// A script function takes the whole stack (-1) or from 1 to this many values
// (the interpreter's bound).
constexpr int kMostScriptValues = static_cast<int>(kMaxListArgs);

// The rows of the calls, by count: -1 first, then 1 up; last the row of a
// count that no call takes, which the check refuses.
constexpr std::array<Word, kMostScriptValues + 2> scriptRows() {
  std::array<Word, kMostScriptValues + 2> rows{};
  for (int i = 0; i < kMostScriptValues + 2; ++i) {
    const int count = i == 0 ? -1 : i <= kMostScriptValues ? i : 0;
    rows[i] = {.op = Op::kScript, .consumes = 1, .value = static_cast<double>(count)};
  }
  return rows;
}
constexpr std::array<Word, kMostScriptValues + 2> kScripts = scriptRows();
constexpr Word kStore = {.op = Op::kStore, .operands = 1};
constexpr Word kRecall = {.op = Op::kRecall};

}  // namespace

const Word& ScriptWord(std::int64_t count) {
  if (count == -1) return kScripts[0];
  if (count >= 1 && count <= kMostScriptValues) return kScripts[count];
  return kScripts.back();
}

const Word* RegisterWord(std::string_view token) {
  if (token.size() < 2 || (token[0] != '=' && token[0] != '@')) return nullptr;
  if (!Registers::ValidName(token.substr(1))) return nullptr;
  return token[0] == '=' ? &kStore : &kRecall;
}

namespace {

// FindWord for the longer names; out of line, so that the operators, the
// commonest words, are found without saving registers first.
[[gnu::noinline]] const Word* findLong(std::string_view token) {
  // A token longer than the longest name cannot match, so it is refused before the cost of hashing
  // it. Empty tokens arrive here too, since FindWord keeps only those of length 1.
  if (token.empty() || token.size() > kLongest) return nullptr;
  // The loop has no end condition of its own: it stops at a match or at an empty slot, and the
  // table always has empty slots.
  for (std::size_t slot = hashName(token) % kSlots;; slot = (slot + 1) % kSlots) {
    std::uint8_t i = kByHash[slot];
    // byHash would have put the name in this slot or an earlier one of the chain, so an empty slot
    // proves that it is unknown.
    if (i == 0) return nullptr;
    // The names must be compared in full, because different names can share a slot or stand in
    // each other's chain.
    if (kWords[i - 1].name == token) return &kWords[i - 1];
  }
}

}  // namespace

// Returns a pointer into the static table, which the caller must not free, or null for an unknown
// token. The match is exact, including case.
const Word* FindWord(std::string_view token) {
  // The length is in bytes, so a single non-ASCII character in UTF-8 also takes the hash path.
  if (token.size() != 1) return findLong(token);
  // The cast keeps a byte of 0x80 or more from becoming a negative index where char is signed.
  std::uint8_t i = kByCharacter[static_cast<unsigned char>(token[0])];
  return i == 0 ? nullptr : &kWords[i - 1];
}

void AppendHelpColumns(std::string* out, std::string_view label, std::string_view text) {
  const std::size_t chars = text::CountCodePoints(label);
  out->append(label);
  if (chars < 20) out->append(20 - chars, ' ');
  out->push_back(' ');
  out->append(text);
}

// Walks the whole table once per section, so rows of a section need not stand together in kWords;
// they appear in table order. The text ends without a newline.
std::string HelpText() {
  std::string text;
  for (const Section& section : kSections) {
    if (!text.empty()) text += "\n\n";
    text += section.title;
    for (const Word& w : kWords) {
      if (w.help.section != section.id) continue;
      text.push_back('\n');
      // A label replaces the name where one line speaks for several words, such as
      // "quit|exit|c-d|c-c".
      std::string_view label = w.help.label.empty() ? w.name : w.help.label;
      // The "+" row has a label but no text: its label is the whole line, and padding it would
      // only leave trailing spaces.
      if (w.help.text.empty()) {
        text += label;
      } else {
        AppendHelpColumns(&text, label, w.help.text);
      }
    }
  }
  return text;
}

std::string MoreHelpText() {
  std::string text = "\nMore words:\n";
  for (const Word& w : kWords) {
    if (w.help.section != S::kMore) continue;
    AppendHelpColumns(&text, w.help.label.empty() ? w.name : w.help.label, w.help.text);
    text.push_back('\n');
  }
  // Every word without a line of its own, then the constants, by name in
  // lines that fill 80 columns.
  auto list = [&text](std::string_view title, auto wanted) {
    std::size_t column = title.size();
    text += title;
    for (const Word& w : kWords) {
      if (!wanted(w)) continue;
      if (column + 1 + w.name.size() > 79) {
        text += "\n   ";
        column = 3;
      }
      text.push_back(' ');
      text += w.name;
      column += 1 + w.name.size();
    }
    text.push_back('\n');
  };
  list("Every word:", [](const Word& w) { return w.op != Op::kConstant; });
  list("Constants:", [](const Word& w) { return w.op == Op::kConstant; });
  return text;
}

std::vector<std::string_view> CompletionWords() {
  std::vector<std::string_view> words(std::begin(kFirstOffered), std::end(kFirstOffered));
  for (const Word& w : kWords) {
    if (w.offered && std::find(words.begin(), words.begin() + std::size(kFirstOffered), w.name) ==
                         words.begin() + std::size(kFirstOffered))
      words.push_back(w.name);
  }
  return words;
}

}  // namespace kalk
