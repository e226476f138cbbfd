#include "vocab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "lineedit/text.h"
#include "stats.h"

namespace kalk {

namespace {

using A = WordActions;
using C = WordClass;
using S = HelpSection;

// Row builders, one per kind of word.
constexpr Word command(std::string_view name, WordAction action, int complete, HelpLine help = {}) {
  return {name, C::kCommand, action, help, static_cast<std::uint8_t>(complete)};
}
constexpr Word op(std::string_view name, int complete, HelpLine help = {}) {
  return {name, C::kOperator, A::operate, help, static_cast<std::uint8_t>(complete)};
}
constexpr Word constant(std::string_view name, double value, int complete) {
  Word w{name, C::kConstant, A::constant, {}, static_cast<std::uint8_t>(complete)};
  w.value = value;
  return w;
}
constexpr Word unary(std::string_view name, C cls, double (*f)(double), const char* history,
                     int complete, HelpLine help) {
  Word w{name, cls, A::math, help, static_cast<std::uint8_t>(complete)};
  w.one = f;
  w.history = history;
  return w;
}
constexpr Word binary(std::string_view name, C cls, double (*f)(double, double),
                      const char* history, const char* fill, int complete, HelpLine help = {}) {
  Word w{name, cls, A::math, help, static_cast<std::uint8_t>(complete)};
  w.two = f;
  w.history = history;
  w.fill = fill;
  return w;
}
constexpr Word stack(std::string_view name, WordAction action, int complete,
                     std::string_view help) {
  return {name, C::kFunction, action, {S::kFunctions, help}, static_cast<std::uint8_t>(complete)};
}
constexpr Word function(std::string_view name, double (*f)(double), const char* history,
                        int complete, std::string_view help) {
  return unary(name, C::kFunction, f, history, complete, {S::kFunctions, help});
}
using Aggregate = double (*)(std::span<const double>, double);
constexpr Word aggregate(std::string_view name, Aggregate f, const char* history, int complete,
                         HelpLine help = {}) {
  Word w{name, C::kAggregate, A::aggregate, help, static_cast<std::uint8_t>(complete)};
  w.all = f;
  w.history = history;
  return w;
}
// The statistics came later than the aggregates above, so they are tried
// after the script functions; `p` is a quantile's fraction.
constexpr Word statistic(std::string_view name, Aggregate f, int complete, std::string_view help,
                         const char* history, double p = 0, WordAction action = A::aggregate) {
  Word w = aggregate(name, f, history, complete, {S::kFunctions, help});
  w.cls = C::kFunction;
  w.action = action;
  w.value = p;
  return w;
}

// A second name of an older word, tried after the script functions, so that a
// script's own function of that name keeps working. Help lists only the first.
constexpr Word second(Word w) {
  w.cls = C::kFunction;
  w.help = {};
  return w;
}
constexpr Word baseMode(std::string_view name, WordAction action, int complete,
                        HelpLine help = {}) {
  return {name, C::kFunction, action, help, static_cast<std::uint8_t>(complete)};
}
// A whole-number word of one operand or of two.
constexpr Word whole(std::string_view name, const char* history, const char* needs, int complete,
                     HelpLine help) {
  Word w{name, C::kFunction, A::whole, help, static_cast<std::uint8_t>(complete)};
  w.history = history;
  w.needs = needs;
  return w;
}
constexpr Word whole1(std::string_view name, WholeResult (*f)(double), const char* history,
                      const char* needs, int complete, HelpLine help = {}) {
  Word w = whole(name, history, needs, complete, help);
  w.whole1 = f;
  w.operands = 1;
  return w;
}
constexpr Word whole2(std::string_view name, WholeResult (*f)(double, double), const char* history,
                      const char* needs, int complete, HelpLine help = {}) {
  Word w = whole(name, history, needs, complete, help);
  w.whole2 = f;
  w.operands = 2;
  return w;
}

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

// Shared by a word and its second name.
constexpr double kPi = 3.141592653589793;
double log10Of(double x) { return std::log10(x); }

// What the bitwise words take, for their messages.
constexpr const char* kBits = "two whole numbers from -2^63 to 2^64-1";
constexpr const char* kBit = "a whole number from -2^63 to 2^64-1";
constexpr const char* kShift = "a whole number from -2^63 to 2^64-1 and a count from 0 to 63";

// In the order of the help text. The numbers are the places in the
// completion tree: up to 37 in the order users have known longer than this
// table, the later words in the table's order.
constexpr Word kWords[] = {
    command("batch", A::batch, 6, {S::kCommands, "toggle batch mode"}),
    command("debug", A::debug, 3, {S::kCommands, "toggle debug output"}),
    command("dump", A::dump, 1, {S::kCommands, "display the stack contents"}),
    command("clear", A::clear, 5, {S::kCommands, "clear the whole stack"}),
    command("shift", A::shift, 7, {S::kCommands, "remove the last element of the stack"}),
    command("history", A::history, 10, {S::kCommands, "display calculation history"}),
    command("help", A::help, 9, {S::kCommands, "show this message", "help|?"}),
    command("?", A::help, 0),
    command("quit", A::quit, 12, {S::kCommands, "exit program", "quit|exit|c-d|c-c"}),
    command("exit", A::quit, 11),
    command("undo", A::undo, 8),
    command("undebug", A::undebug, 4),
    command("reverse", A::reverse, 2),

    op("+", 13, {S::kOperators, "", "basic operators: + - x /"}),
    op("-", 14),
    op("*", 15),
    op("x", 0),
    op("/", 16),

    unary("sqrt", C::kMath, [](double x) { return std::sqrt(x); }, "sqrt(%f) = %f", 31,
          {S::kMath, "square root"}),
    binary("mod", C::kMath, [](double a, double b) { return std::remainder(a, b); },
           "remainderf(%f / %f) = %f", "abr", 0, {S::kMath, "remainder of division"}),
    binary(
        "remainder", C::kMath, [](double a, double b) { return std::remainder(a, b); },
        "remainderf(%f / %f) = %f", "abr", 32),
    aggregate("max", maxOf, "max(all)", 36, {S::kMath, "max of all values"}),
    aggregate("min", minOf, "min(all)", 35, {S::kMath, "min of all values"}),
    aggregate("mean", meanOf, "avg(all)", 34, {S::kMath, "mean of all values (alias: avg)"}),
    aggregate("avg", meanOf, "avg(all)", 33),
    aggregate("median", medianOf, "median(all)", 37, {S::kMath, "median of all values"}),
    // The base is divided by 100 first, then multiplied by the percentage.
    binary("%", C::kMath, [](double a, double b) { return b * (a / 100); }, "%f percent of %f = %f",
           "bar", 18, {S::kMath, "percent"}),
    binary("%-", C::kMath, [](double a, double b) { return a - b * (a / 100); },
           "%f minus %f percent of %f = %f", "abar", 19, {S::kMath, "substract percent"}),
    binary("%+", C::kMath, [](double a, double b) { return a + b * (a / 100); },
           "%f plus %f percent of %f = %f", "abar", 20, {S::kMath, "add percent"}),

    op("^", 17, {S::kMathOperators, "power"}),

    // The doubles nearest to each constant.
    constant("E", 2.718281828459045, 0),
    constant("Pi", kPi, 21),
    constant("Phi", 1.618033988749895, 22),
    constant("Sqrt2", 1.4142135623730951, 23),
    constant("SqrtE", 1.6487212707001282, 24),
    constant("SqrtPi", 1.772453850905516, 25),
    constant("SqrtPhi", 1.272019649514069, 26),
    constant("Ln2", 0.6931471805599453, 27),
    constant("Log2E", 1.4426950408889634, 28),
    constant("Ln10", 2.302585092994046, 29),
    constant("Log10E", 0.4342944819032518, 30),

    // Words added after the ones above had long been in use. They come after
    // the script functions, so a script's own "swap" or "ln" keeps working.
    stack("swap", A::swap, 38, "exchange the top two values"),
    stack("dup", A::dup, 39, "push a copy of the top value"),
    stack("drop", A::drop, 40, "remove the top value"),
    stack("over", A::over, 41, "push a copy of the value below the top"),
    stack("rot", A::rot, 42, "move the third value to the top: a b c to b c a"),
    // The stack levels, counted from 1 at the top, lastx and the registers.
    // "vars" only lists, as "dump" does, so it takes no backup and stands
    // with the commands, which come after the script functions too.
    stack("pick", A::pick, 43, "N pick: push a copy of level N (level 1 is the top)"),
    stack("roll", A::roll, 44, "N roll: move level N to the top"),
    stack("rolld", A::rolld, 45, "N rolld: move the top down to level N"),
    stack("dupn", A::dupn, 46, "N dupn: push copies of the top N values"),
    stack("dropn", A::dropn, 47, "N dropn: remove the top N values"),
    stack("depth", A::depth, 48, "push the number of values on the stack"),
    stack("lastx", A::lastx, 49, "push the top operand of the last operator or function"),
    command("vars", A::vars, 50,
            {S::kFunctions, "list the registers: =name stores the top, @name pushes it"}),
    function(
        "neg", [](double x) { return -x; }, "neg(%f) = %f", 51, "change the sign"),
    function(
        "inv", [](double x) { return 1 / x; }, "inv(%f) = %f", 52, "reciprocal, 1/x"),
    function(
        "abs", [](double x) { return std::fabs(x); }, "abs(%f) = %f", 53, "absolute value"),
    function(
        "ln", [](double x) { return std::log(x); }, "ln(%f) = %f", 54, "natural logarithm"),
    function("log", log10Of, "log(%f) = %f", 55, "logarithm to base 10 (alias: log10)"),
    function(
        "log2", [](double x) { return std::log2(x); }, "log2(%f) = %f", 56, "logarithm to base 2"),
    function(
        "exp", [](double x) { return std::exp(x); }, "exp(%f) = %f", 57, "e to the power x"),
    function(
        "sin", [](double x) { return std::sin(x); }, "sin(%f) = %f", 58, "sine, in radians"),
    function(
        "cos", [](double x) { return std::cos(x); }, "cos(%f) = %f", 59, "cosine, in radians"),
    function(
        "tan", [](double x) { return std::tan(x); }, "tan(%f) = %f", 60, "tangent, in radians"),
    function(
        "asin", [](double x) { return std::asin(x); }, "asin(%f) = %f", 61, "arc sine, in radians"),
    function(
        "acos", [](double x) { return std::acos(x); }, "acos(%f) = %f", 62,
        "arc cosine, in radians"),
    function(
        "atan", [](double x) { return std::atan(x); }, "atan(%f) = %f", 63,
        "arc tangent, in radians"),
    binary("atan2", C::kFunction, [](double a, double b) { return std::atan2(a, b); },
           "atan2(%f, %f) = %f", "abr", 64,
           {S::kFunctions, "arc tangent of a/b, in radians (a b atan2)"}),
    binary("hypot", C::kFunction, [](double a, double b) { return std::hypot(a, b); },
           "hypot(%f, %f) = %f", "abr", 65,
           {S::kFunctions, "square root of a*a + b*b (a b hypot)"}),
    function(
        "floor", [](double x) { return std::floor(x); }, "floor(%f) = %f", 66, "round down"),
    function(
        "ceil", [](double x) { return std::ceil(x); }, "ceil(%f) = %f", 67, "round up"),
    function(
        "round", [](double x) { return std::round(x); }, "round(%f) = %f", 68,
        "round to the nearest, halves away from zero"),
    function(
        "trunc", [](double x) { return std::trunc(x); }, "trunc(%f) = %f", 69, "round toward zero"),
    stack("fix", A::fix, 70, "N fix: print results with N decimals (N from 0 to 17)"),
    stack("sci", A::sci, 71, "N sci: print results in exponent form with N decimals"),
    stack("eng", A::eng, 72, "N eng: print results in engineering form with N decimals"),
    stack("std", A::standard, 73, "print results in the shortest form again"),

    // Second names that users of other calculators type first.
    second(constant("pi", kPi, 74)),
    second(function("log10", log10Of, "log(%f) = %f", 75, "")),

    // Statistics of the whole stack, in any mode.
    statistic(
        "count", [](std::span<const double> v, double) { return static_cast<double>(v.size()); },
        76, "number of values", "count(all)"),
    statistic(
        "sum", [](std::span<const double> v, double) { return CompensatedSum(v); }, 77,
        "sum of all values, compensated for rounding", "sum(all)"),
    statistic(
        "var", [](std::span<const double> v, double) { return Variance(v, Divisor::kSample); }, 78,
        "sample variance of all values (divisor n-1)", "var(all)"),
    statistic(
        "stdev", [](std::span<const double> v, double) { return StandardDeviation(v, Divisor::kSample); }, 79,
        "sample standard deviation of all values", "stdev(all)"),
    statistic(
        "pvar", [](std::span<const double> v, double) { return Variance(v, Divisor::kPopulation); }, 80,
        "population variance of all values (divisor n)", "pvar(all)"),
    statistic(
        "pstdev", [](std::span<const double> v, double) { return StandardDeviation(v, Divisor::kPopulation); }, 81,
        "population standard deviation of all values", "pstdev(all)"),
    statistic("q1", quantileOf, 82, "first quartile of all values", "q1(all)", 0.25),
    statistic("q3", quantileOf, 83, "third quartile of all values", "q3(all)", 0.75),
    statistic("perc", quantileOf, 84, "N perc: N-th percentile of all values (N from 0 to 100)",
              "perc(all)", 0, A::percentile),
    statistic(
        "iqr", [](std::span<const double> v, double) { return InterquartileRange(v); }, 85,
        "interquartile range of all values, q3 - q1", "iqr(all)"),
    statistic(
        "range", [](std::span<const double> v, double) { return Range(v); }, 86,
        "largest minus smallest value", "range(all)"),
    statistic(
        "geomean", [](std::span<const double> v, double) { return GeometricMean(v); }, 87,
        "geometric mean of all values", "geomean(all)"),
    statistic(
        "harmmean", [](std::span<const double> v, double) { return HarmonicMean(v); }, 88,
        "harmonic mean of all values", "harmmean(all)"),
    stack("summary", A::summary, 89,
          "print count, min, quartiles, mean, max and stdev; the stack stays"),
    stack("hist", A::hist, 90, "print a histogram of all values; the stack stays"),

    // Whole numbers, for programmers and for counting.
    baseMode(
        "hex", A::hex, 91,
        {S::kWhole, "print whole numbers in base 16, 8 or 2: 0x1f, 0o17, 0b11111", "hex|oct|bin"}),
    baseMode("oct", A::oct, 92),
    baseMode("bin", A::bin, 93),
    whole2("and", BitAnd, "and(%f, %f) = %f", kBits, 94,
           {S::kWhole, "bitwise and, or, exclusive or (64 bits)", "and|or|xor"}),
    whole2("or", BitOr, "or(%f, %f) = %f", kBits, 95),
    whole2("xor", BitXor, "xor(%f, %f) = %f", kBits, 96),
    whole1("not", BitNot, "not(%f) = %f", kBit, 97, {S::kWhole, "bitwise complement: 5 not is -6"}),
    whole2("shl", ShiftLeft, "shl(%f, %f) = %f", kShift, 98,
           {S::kWhole, "a n shl is a*2^n, a n shr is a/2^n rounded down", "shl|shr"}),
    whole2("shr", ShiftRight, "shr(%f, %f) = %f", kShift, 99),
    whole1("fact", Factorial, "fact(%f) = %f", "a whole number of 0 or more", 100,
           {S::kWhole, "factorial n! (+Inf past 170)"}),
    whole2("comb", Combinations, "comb(%f, %f) = %f", "two whole numbers of 0 or more", 101,
           {S::kWhole, "n k comb: n choose k; n k perm: n!/(n-k)!", "comb|perm"}),
    whole2("perm", Permutations, "perm(%f, %f) = %f", "two whole numbers of 0 or more", 102),
    whole2("gcd", Gcd, "gcd(%f, %f) = %f", "two whole numbers", 103,
           {S::kWhole, "greatest common divisor, least common multiple", "gcd|lcm"}),
    whole2("lcm", Lcm, "lcm(%f, %f) = %f", "two whole numbers", 104),
    // Any two numbers, fractions too; it never refuses them.
    whole2("modulo", [](double a, double b) { return WholeResult{FlooredModulo(a, b)}; },
           "modulo(%f, %f) = %f", nullptr, 105,
           {S::kWhole, "a b modulo: remainder with the sign of b (-7 3 modulo is 2)"}),
};

constexpr std::size_t kCount = std::size(kWords);

struct Section {
  HelpSection id;
  std::string_view title;
};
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
static_assert(kSlots >= 2 * kCount, "keep the hash table at most half full");

constexpr std::size_t longestName() {
  std::size_t n = 0;
  for (const Word& w : kWords) n = std::max(n, w.name.size());
  return n;
}
constexpr std::size_t kLongest = longestName();

constexpr std::uint32_t hashName(std::string_view s) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// Entries are row indexes plus one; 0 marks an empty slot.
using Index = std::array<std::uint8_t, kSlots>;

constexpr Index byCharacter() {
  Index index{};
  for (std::size_t i = 0; i < kCount; ++i) {
    if (kWords[i].name.size() == 1) index[static_cast<unsigned char>(kWords[i].name[0])] = i + 1;
  }
  return index;
}

constexpr Index byHash() {
  Index index{};
  for (std::size_t i = 0; i < kCount; ++i) {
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
    if (kWords[i].name.empty()) return false;
    for (std::size_t j = i + 1; j < kCount; ++j) {
      if (kWords[i].name == kWords[j].name) return false;
    }
  }
  return true;
}
static_assert(namesAreUnique());

constexpr bool completionPlacesAreOneToN() {
  std::size_t offered = 0;
  for (const Word& w : kWords) offered += w.complete != 0;
  for (std::size_t place = 1; place <= offered; ++place) {
    std::size_t found = 0;
    for (const Word& w : kWords) found += w.complete == place;
    if (found != 1) return false;
  }
  return true;
}
static_assert(completionPlacesAreOneToN());

constexpr std::size_t countValues(const char* format) {
  std::size_t n = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 'f') ++n;
  }
  return n;
}

constexpr bool fillsMatchFormats() {
  for (const Word& w : kWords) {
    if (w.operands != 0 && countValues(w.history) != w.operands + 1u) return false;
    if (w.two == nullptr) continue;
    if (std::string_view(w.fill).size() != countValues(w.history)) return false;
    if (std::string_view(w.fill).find_first_not_of("abr") != std::string_view::npos) return false;
  }
  return true;
}
static_assert(fillsMatchFormats());

}  // namespace

std::span<const Word> Vocabulary() { return kWords; }

namespace {

// FindWord for the longer names; out of line, so that the operators, the
// commonest words, are found without saving registers first.
[[gnu::noinline]] const Word* findLong(std::string_view token) {
  if (token.empty() || token.size() > kLongest) return nullptr;
  for (std::size_t slot = hashName(token) % kSlots;; slot = (slot + 1) % kSlots) {
    std::uint8_t i = kByHash[slot];
    if (i == 0) return nullptr;
    if (kWords[i - 1].name == token) return &kWords[i - 1];
  }
}

}  // namespace

const Word* FindWord(std::string_view token) {
  if (token.size() != 1) return findLong(token);
  std::uint8_t i = kByCharacter[static_cast<unsigned char>(token[0])];
  return i == 0 ? nullptr : &kWords[i - 1];
}

void AppendHelpColumns(std::string* out, std::string_view label, std::string_view text) {
  const std::size_t chars = lineedit::CountCodePoints(label);
  out->append(label);
  if (chars < 20) out->append(20 - chars, ' ');
  out->push_back(' ');
  out->append(text);
}

std::string HelpText() {
  std::string text;
  for (const Section& section : kSections) {
    if (!text.empty()) text += "\n\n";
    text += section.title;
    for (const Word& w : kWords) {
      if (w.help.section != section.id) continue;
      text.push_back('\n');
      std::string_view label = w.help.label.empty() ? w.name : w.help.label;
      if (w.help.text.empty()) {
        text += label;
      } else {
        AppendHelpColumns(&text, label, w.help.text);
      }
    }
  }
  return text;
}

std::vector<std::string_view> CompletionWords() {
  std::vector<std::string_view> words;
  for (const Word& w : kWords) {
    if (w.complete == 0) continue;
    if (words.size() < w.complete) words.resize(w.complete);
    words[w.complete - 1] = w.name;
  }
  return words;
}

}  // namespace kalk
