#include "calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "calc_cases.h"
#include "interpreter.h"
#include "memout.h"
#include "vocab.h"

namespace kalk {
namespace {

using Values = kalk::Values;
using Lines = std::vector<std::string>;

struct CalcTest : ::testing::Test {
  MemOut out;
  std::unique_ptr<Calc> calc = NewCalc(out.file());

  Lines HistoryLines() const { return kalk::HistoryLines(calc->history); }
};

// The value of a constant's word in the table.
double constantValue(std::string_view name) {
  const Word* w = FindWord(name);
  return w != nullptr && w->op == Op::kConstant ? w->value
                                                : std::numeric_limits<double>::quiet_NaN();
}

TEST(Constants, ValuesAreTheNearestDoubles) {
  struct Case {
    const char* name;
    double value;
  } cases[] = {
      {"E", 2.718281828459045},       {"Pi", 3.141592653589793},      {"Phi", 1.618033988749895},
      {"Sqrt2", 1.4142135623730951},  {"SqrtE", 1.6487212707001282},  {"SqrtPi", 1.772453850905516},
      {"SqrtPhi", 1.272019649514069}, {"Ln2", 0.6931471805599453},    {"Log2E", 1.4426950408889634},
      {"Ln10", 2.302585092994046},    {"Log10E", 0.4342944819032518},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(constantValue(c.name), c.value) << c.name;
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->batch = true;  // a constant pushes one value whatever the mode
    calc->Eval(c.name);
    EXPECT_TRUE(SameValues(calc->stack.values(), {c.value})) << c.name;
    EXPECT_EQ(out.Take(), "") << c.name;
    EXPECT_EQ(HistoryLines(calc->history).size(), 0u) << c.name;
  }
  // The derived constants agree with the math library's e.
  EXPECT_EQ(constantValue("SqrtE"), std::sqrt(std::exp(1.0)));
  EXPECT_EQ(constantValue("Log2E"), 1 / std::log(2.0));
}

TEST_F(CalcTest, NamesAreCaseSensitive) {
  calc->Eval("pI PI Help QUIT ?? X");  // "pi" is a second name of Pi
  std::string want;
  for (int i = 0; i < 6; ++i) want += "unknown command or operator!\n";
  EXPECT_EQ(out.Take(), want);
  EXPECT_EQ(calc->stack.Len(), 0u);
}

// Every command word, applied to the stack 1 2 3 typed as one line (so the
// backup holds 1 2 at revision 2), with its effect on the stack, the backup,
// the revisions, the flags and the output.
TEST(Commands, EffectOnStackBackupRevisionAndFlags) {
  struct Case {
    const char* input;
    bool debug_before;  // both flags
    Values stack;
    Values backup;
    std::int64_t rev, backuprev;
    bool debug, stack_debug, batch;
    const char* output;  // null: not compared
  } cases[] = {
      {"undo", false, {1, 2}, {1, 2}, 2, 2, false, false, false, ""},
      {"undo undo", false, {1, 2}, {1, 2}, 2, 2, false, false, false, ""},
      {"dump", false, {1, 2, 3}, {1, 2}, 3, 2, false, false, false, nullptr},
      {"debug", false, {1, 2, 3}, {1, 2}, 3, 2, true, true, false, "debugging set to true\n"},
      {"debug", true, {1, 2, 3}, {1, 2}, 3, 2, false, false, false, "debugging set to false\n"},
      {"undebug", true, {1, 2, 3}, {1, 2}, 3, 2, false, true, false, ""},
      {"debug undebug debug",
       false,
       {1, 2, 3},
       {1, 2},
       3,
       2,
       true,
       false,
       false,
       "debugging set to true\ndebugging set to true\n"},
      {"batch", false, {1, 2, 3}, {1, 2}, 3, 2, false, false, true, "batchmode set to true\n"},
      {"batch batch",
       false,
       {1, 2, 3},
       {1, 2},
       3,
       2,
       false,
       false,
       false,
       "batchmode set to true\nbatchmode set to false\n"},
      {"shift", false, {1, 2}, {1, 2, 3}, 3, 3, false, false, false, ""},
      {"shift undo", false, {1, 2, 3}, {1, 2, 3}, 3, 3, false, false, false, ""},
      {"shift",
       true,
       {1, 2},
       {1, 2, 3},
       3,
       3,
       true,
       true,
       false,
       "DEBUG(003): remove from stack: 3.00\n"},
      {"clear", false, {}, {1, 2, 3}, 3, 3, false, false, false, ""},
      {"clear",
       true,
       {},
       {1, 2, 3},
       3,
       3,
       true,
       true,
       false,
       "DEBUG(003): DEBUG: clearing stack\n"},
      {"clear undo", false, {1, 2, 3}, {1, 2, 3}, 3, 3, false, false, false, ""},
      {"reverse", false, {3, 2, 1}, {1, 2, 3}, 3, 3, false, false, false, ""},
      {"reverse undo", false, {1, 2, 3}, {1, 2, 3}, 3, 3, false, false, false, ""},
      {"reverse +", false, {3, 3}, {3, 2, 1}, 6, 3, false, false, false, "= 3\n"},
      {"history", false, {1, 2, 3}, {1, 2}, 3, 2, false, false, false, ""},
      {"+ history",
       false,
       {1, 5},
       {1, 2, 3},
       6,
       3,
       false,
       false,
       false,
       "= 5\n2.000000 + 3.000000 = 5.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->Eval("1 2 3");
    calc->debug = c.debug_before;
    calc->stack.debug = c.debug_before;
    out.Take();
    calc->Eval(c.input);
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
    EXPECT_TRUE(SameValues(calc->stack.BackupValues(), c.backup));
    EXPECT_EQ(calc->stack.rev, c.rev);
    EXPECT_EQ(calc->stack.backuprev, c.backuprev);
    EXPECT_EQ(calc->debug, c.debug);
    EXPECT_EQ(calc->stack.debug, c.stack_debug);
    EXPECT_EQ(calc->batch, c.batch);
    std::string printed = out.Take();
    if (c.output != nullptr) {
      EXPECT_EQ(printed, c.output);
    } else {
      EXPECT_EQ(printed.rfind("Stack revision 3 (0x", 0), 0u) << printed;
    }
  }
}

TEST_F(CalcTest, UndoOnNewCalculatorReportsEmptyStack) {
  calc->Eval("undo");
  EXPECT_EQ(out.Take(), "error: stack is empty.\n");
}

// help.txt is the help output as it was before the stack words and
// functions came; their sections (help-words.txt: the stack words and
// functions, then the whole-number words) now stand before the
// "Lua functions:" line, and the aggregates' lines no longer say "batch
// mode only", since they act in any mode.
TEST_F(CalcTest, HelpMatchesFixture) {
  auto read = [](const char* name) {
    std::ifstream in(std::string(KALK_FIXTURES_DIR "/") + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string want = read("help.txt");
  const std::string lua = "Lua functions:\n";
  ASSERT_EQ(want.substr(want.size() - lua.size()), lua);
  want.insert(want.size() - lua.size(), read("help-words.txt"));
  // The later words follow the script functions (none here).
  want += read("help-more.txt");
  calc->Eval("help");
  EXPECT_EQ(out.Take(), want);
  calc->Eval("?");
  EXPECT_EQ(out.Take(), want);
}

// Math and aggregate functions: the line, whether batch mode is on, and the
// stack, history and output that follow.
TEST(Functions, StackHistoryAndOutput) {
  const double nan = std::nan("");
  const EvalCase cases[] = {
      {"16 sqrt", false, {4}, {"sqrt(16.000000) = 4.000000"}, "= 4\n"},
      {"-4 sqrt", false, {nan}, {"sqrt(-4.000000) = NaN"}, "= NaN\n"},
      {"sqrt", false, {}, {}, "= 0\n"},
      {"sqrt", true, {}, {}, "= 0\n"},
      {"16 4 sqrt", true, {16, 2}, {"sqrt(4.000000) = 2.000000"}, "= 2\n"},
      {"200 10 %", false, {20}, {"10.000000 percent of 200.000000 = 20.000000"}, "= 20\n"},
      {"200 10 %-",
       false,
       {180},
       {"200.000000 minus 10.000000 percent of 200.000000 = 180.000000"},
       "= 180\n"},
      {"200 10 %+",
       false,
       {220},
       {"200.000000 plus 10.000000 percent of 200.000000 = 220.000000"},
       "= 220\n"},
      {"7 3 %",
       false,
       {0.21000000000000002},
       {"3.000000 percent of 7.000000 = 0.210000"},
       "= 0.21000000000000002\n"},
      {"50 %", false, {0}, {"50.000000 percent of 0.000000 = 0.000000"}, "= 0\n"},
      {"7 2 mod", false, {-1}, {"remainderf(7.000000 / 2.000000) = -1.000000"}, "= -1\n"},
      {"7 2 remainder", false, {-1}, {"remainderf(7.000000 / 2.000000) = -1.000000"}, "= -1\n"},
      {"5 2 mod", false, {1}, {"remainderf(5.000000 / 2.000000) = 1.000000"}, "= 1\n"},
      {"10 3 mod", false, {1}, {"remainderf(10.000000 / 3.000000) = 1.000000"}, "= 1\n"},
      {"11 3 mod", false, {-1}, {"remainderf(11.000000 / 3.000000) = -1.000000"}, "= -1\n"},
      {"5 0 mod", false, {nan}, {"remainderf(5.000000 / 0.000000) = NaN"}, "= NaN\n"},
      {"inf 2 mod", false, {nan}, {"remainderf(+Inf / 2.000000) = NaN"}, "= NaN\n"},
      {"5 inf mod", false, {5}, {"remainderf(5.000000 / +Inf) = 5.000000"}, "= 5\n"},
      {"7 mod", false, {0}, {"remainderf(0.000000 / 7.000000) = 0.000000"}, "= 0\n"},
      {"7 mod", true, {0}, {"remainderf(0.000000 / 7.000000) = 0.000000"}, "= 0\n"},
      {"1 2 7 2 mod", false, {1, 2, -1}, {"remainderf(7.000000 / 2.000000) = -1.000000"}, "= -1\n"},
      // In batch mode the two-operand functions fold the stack from the top.
      {"2 3 4 mod",
       true,
       {0},
       {"remainderf(3.000000 / 4.000000) = -1.000000",
        "remainderf(2.000000 / -1.000000) = 0.000000"},
       "= 0\n"},
      {"1000 200 10 %",
       true,
       {200},
       {"10.000000 percent of 200.000000 = 20.000000",
        "20.000000 percent of 1000.000000 = 200.000000"},
       "= 200\n"},
      {"100 50 10 %+",
       true,
       {155},
       {"50.000000 plus 10.000000 percent of 50.000000 = 55.000000",
        "100.000000 plus 55.000000 percent of 100.000000 = 155.000000"},
       "= 155\n"},
      // Outside batch mode the aggregates act on the whole stack as well.
      {"1 2 3 max", false, {3}, {"max(all)"}, "= 3\n"},
      {"1 2 3 4 mean", false, {2.5}, {"avg(all)"}, "= 2.5\n"},
      {"5 1 3 median", false, {3}, {"median(all)"}, "= 3\n"},
      {"1 5 3 max", true, {5}, {"max(all)"}, "= 5\n"},
      {"1 5 3 min", true, {1}, {"min(all)"}, "= 1\n"},
      {"1 2 3 4 mean", true, {2.5}, {"avg(all)"}, "= 2.5\n"},
      {"1 2 3 4 avg", true, {2.5}, {"avg(all)"}, "= 2.5\n"},
      {"0.1 0.2 0.3 mean", true, {0.19999999999999998}, {"avg(all)"}, "= 0.19999999999999998\n"},
      // The median sorts: the middle value, or the mean of the two middle
      // ones (it once took the value at the middle position of the stack).
      {"1 2 3 4 median", true, {2.5}, {"median(all)"}, "= 2.5\n"},
      {"1 2 3 4 5 median", true, {3}, {"median(all)"}, "= 3\n"},
      {"5 1 3 median", true, {3}, {"median(all)"}, "= 3\n"},
      {"4 1 3 2 median", true, {2.5}, {"median(all)"}, "= 2.5\n"},
      {"1 nan 3 median", true, {nan}, {"median(all)"}, "= NaN\n"},
      // The sum is compensated: the plain fold from the top gives 0.6.
      {"0.1 0.2 0.3 mean", false, {0.19999999999999998}, {"avg(all)"}, "= 0.19999999999999998\n"},
      {"1e100 1 -1e100 1 mean", false, {0.5}, {"avg(all)"}, "= 0.5\n"},
      {"7 median", true, {7}, {"median(all)"}, "= 7\n"},
      {"max", true, {0}, {"max(all)"}, "= 0\n"},
      {"min", true, {0}, {"min(all)"}, "= 0\n"},
      {"avg", true, {nan}, {"avg(all)"}, "= NaN\n"},
      {"median", true, {nan}, {"median(all)"}, "= NaN\n"},
      {"7 max", true, {7}, {"max(all)"}, "= 7\n"},
      // Strict comparisons: of equal values the one nearer the top stays,
      // and a NaN never replaces the running value.
      {"0 -0 max", true, {-0.0}, {"max(all)"}, "= -0\n"},
      {"-0 0 min", true, {0}, {"min(all)"}, "= 0\n"},
      {"1 nan max", true, {nan}, {"max(all)"}, "= NaN\n"},
      {"nan 1 max", true, {1}, {"max(all)"}, "= 1\n"},
  };
  ExpectEvalCases(cases);
}

TEST_F(CalcTest, FunctionsTakeOneBackupAndUndoReturnsBeforeThem) {
  struct Case {
    const char* line;
    bool batch;
  } cases[] = {
      {"1 2 3 4 mod", true}, {"16 sqrt", false}, {"1 2 3 4 median", true}, {"1 2 3 4 +", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemOut mem;
    auto fresh = NewCalc(mem.file());
    fresh->batch = c.batch;
    std::string line(c.line);
    std::string operands = line.substr(0, line.rfind(' '));
    fresh->Eval(operands);
    Values before = fresh->stack.values();
    std::int64_t rev = fresh->stack.rev;
    fresh->Eval(line.substr(line.rfind(' ') + 1));
    fresh->Eval("undo");
    EXPECT_TRUE(SameValues(fresh->stack.values(), before));
    EXPECT_EQ(fresh->stack.rev, rev);
  }
}

// Outside batch mode too an aggregate takes one backup (it once refused,
// taking none).
TEST_F(CalcTest, AggregateOutsideBatchModeTakesOneBackup) {
  calc->Eval("1 2");
  calc->Eval("max");
  EXPECT_TRUE(SameValues(calc->stack.values(), {2}));
  calc->Eval("undo");
  EXPECT_TRUE(SameValues(calc->stack.values(), {1, 2}));
}

// hist asks the calculator's surroundings for the width and the character
// set; summary and hist change nothing, not even the backup.
TEST_F(CalcTest, HistTakesItsWidthAndBarsFromTheSurroundings) {
  calc->columns = [] { return 40; };
  calc->utf8 = false;
  calc->Eval("1 2 2 3 3 3 5 drop");
  const Values backup = calc->stack.BackupValues();
  const std::int64_t rev = calc->stack.rev;
  calc->Eval("hist summary");
  const std::string hist =
      "[1, 1.5) ######### 1\n"
      "[1.5, 2) 0\n"
      "[2, 2.5) ################### 2\n"
      "[2.5, 3] ############################ 3\n";
  EXPECT_EQ(out.Take().substr(0, hist.size() + 9), hist + "count  6\n");
  EXPECT_TRUE(SameValues(calc->stack.values(), {1, 2, 2, 3, 3, 3}));
  EXPECT_TRUE(SameValues(calc->stack.BackupValues(), backup));
  EXPECT_EQ(calc->stack.rev, rev);
  EXPECT_EQ(HistoryLines().size(), 0u);
}

// With the stack's trace on, the values are popped one by one; perc's N
// still is not one of them.
TEST_F(CalcTest, PercWithTheStackTracedLeavesItsPercentageOut) {
  calc->Eval("4 1 3 2 50");
  calc->stack.debug = true;
  calc->Eval("perc");
  calc->stack.debug = false;
  EXPECT_TRUE(SameValues(calc->stack.values(), {2.5}));
  calc->Eval("undo");
  EXPECT_TRUE(SameValues(calc->stack.values(), {4, 1, 3, 2, 50}));
}

TEST_F(CalcTest, BatchAdditionFoldsFromTheTop) {
  calc->batch = true;
  calc->Eval("1 2 3 4 +");
  EXPECT_EQ(out.Take(), "= 10\n");
  EXPECT_EQ(HistoryLines(),
            (Lines{"3.000000 + 4.000000 = 7.000000", "2.000000 + 7.000000 = 9.000000",
                   "1.000000 + 9.000000 = 10.000000"}));
  calc->Eval("clear 1 2 3 - clear 2 3 2 ^");
  EXPECT_EQ(out.Take(), "= 2\n= 512\n");
}

TEST_F(CalcTest, DivisionByZeroDropsOperandsButKeepsBackup) {
  calc->batch = true;
  calc->Eval("5 1 0 /");
  EXPECT_EQ(out.Take(), "error: division by null!\n");
  EXPECT_TRUE(SameValues(calc->stack.values(), {5}));
  EXPECT_EQ(HistoryLines().size(), 0u);
  calc->Eval("undo");
  EXPECT_TRUE(SameValues(calc->stack.values(), {5, 1, 0}));
  calc->Eval("nan / -0 /");
  EXPECT_EQ(out.Take(), "= NaN\nerror: division by null!\n");
}

TEST_F(CalcTest, PromptShowsModesDepthAndRevision) {
  const std::string marker = "\x1b[31m\xc2\xbb\x1b[0m ";
  EXPECT_EQ(calc->Prompt(), "kalk [0]" + marker);
  calc->Eval("1 2 3");
  EXPECT_EQ(calc->Prompt(), "kalk [3]" + marker);
  calc->Eval("batch");
  EXPECT_EQ(calc->Prompt(), "kalk->batch [3]" + marker);
  calc->Eval("debug");
  EXPECT_EQ(calc->Prompt(), "kalk->batch->debug [3/rev3]" + marker);
  calc->stdin_ = true;
  EXPECT_EQ(calc->Prompt(), "kalk->batch->debug [3/rev3]" + marker);
}

}  // namespace
}  // namespace kalk

namespace kalk {
namespace {

// Operator steps are stored compactly and recomputed when printed; the text
// must not depend on how the steps were grouped.
TEST(History, OperatorStepsPrintAsTheyHappened) {
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("1 2 + 5 3 + 2 x");  // the second step's right operand equals the first result
  calc->Eval("batch 1 2 3 - 2 2 ^ batch 16 sqrt 0 /");
  calc->Eval("inf 1 + nan 2 x 0 -1 x");
  EXPECT_EQ(HistoryLines(calc->history), (std::vector<std::string>{
                                             "1.000000 + 2.000000 = 3.000000",
                                             "5.000000 + 3.000000 = 8.000000",
                                             "8.000000 x 2.000000 = 16.000000",
                                             "2.000000 - 3.000000 = -1.000000",
                                             "1.000000 - -1.000000 = 2.000000",
                                             "16.000000 - 2.000000 = 14.000000",
                                             "3.000000 - 14.000000 = -11.000000",
                                             "2.000000 ^ 2.000000 = 4.000000",
                                             "-11.000000 ^ 4.000000 = 14641.000000",
                                             "sqrt(16.000000) = 4.000000",
                                             "+Inf + 1.000000 = +Inf",
                                             "NaN x 2.000000 = NaN",
                                             "0.000000 x -1.000000 = -0.000000",
                                         }));
  out.Take();
  calc->Eval("history");
  std::string printed = out.Take();
  EXPECT_EQ(printed.substr(0, 62),
            "1.000000 + 2.000000 = 3.000000\n5.000000 + 3.000000 = 8.000000\n");
  EXPECT_EQ(printed.substr(printed.size() - 33), "0.000000 x -1.000000 = -0.000000\n");
  EXPECT_EQ(HistoryLines(calc->history).size(), 13u);
}

}  // namespace
}  // namespace kalk

namespace kalk {
namespace {

// Without traces, batch folds and aggregates take a faster path; with the
// stack's trace on they go value by value. Both must leave the same stack,
// backup, revisions and history.
TEST(FastPaths, AgreeWithTracedEvaluation) {
  const char* words[] = {"+",     "-",     "x",       "/",     "^",    "mod",    "%",
                         "%+",    "sqrt",  "max",     "min",   "mean", "median", "undo",
                         "shift", "clear", "reverse", "batch", "0",    "-0",     "nan"};
  std::mt19937 rng(2024);
  for (int round = 0; round < 300; ++round) {
    MemOut quiet_out, traced_out;
    auto quiet = NewCalc(quiet_out.file());
    auto traced = NewCalc(traced_out.file());
    traced->stack.debug = true;
    quiet->batch = traced->batch = true;
    std::string line;
    for (int t = 0; t < 40; ++t) {
      if (rng() % 2 == 0) {
        line += std::to_string(static_cast<int>(rng() % 19) - 9);
      } else {
        line += words[rng() % std::size(words)];
      }
      line.push_back(' ');
    }
    quiet->Eval(line);
    traced->Eval(line);
    SCOPED_TRACE(line);
    ASSERT_TRUE(SameValues(quiet->stack.values(), traced->stack.values()));
    ASSERT_TRUE(SameValues(quiet->stack.BackupValues(), traced->stack.BackupValues()));
    ASSERT_EQ(quiet->stack.rev, traced->stack.rev);
    ASSERT_EQ(quiet->stack.backuprev, traced->stack.backuprev);
    ASSERT_EQ(HistoryLines(quiet->history), HistoryLines(traced->history));
    // A second round on the same calculators: later backups must not have
    // disturbed what the history borrowed.
    quiet->Eval(line);
    traced->Eval(line);
    ASSERT_EQ(HistoryLines(quiet->history), HistoryLines(traced->history));
    ASSERT_EQ(quiet->stack.rev, traced->stack.rev);
  }
}

// "quit" and "exit" stop the line where they stand; ending the process is
// left to the caller.
TEST(Quit, StopsTheLineAndReportsIt) {
  struct Case {
    const char* line;
    Outcome outcome;
    Values stack;
    const char* output;
  } cases[] = {
      {"1 2 quit 3", Outcome::kQuit, {1, 2}, ""},
      {"1 2 exit + help", Outcome::kQuit, {1, 2}, ""},
      {"1 2 + quit", Outcome::kQuit, {3}, "= 3\n"},
      {"1 2 +", Outcome::kContinue, {3}, "= 3\n"},
      {"quitx 1", Outcome::kContinue, {1}, "unknown command or operator!\n"},
      {"  ", Outcome::kContinue, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemOut out;
    auto calc = NewCalc(out.file());
    EXPECT_EQ(calc->Eval(c.line), c.outcome);
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
    EXPECT_EQ(out.Take(), c.output);
  }
}

// Tokens are split at runs of separators, wherever they stand; a line of
// white space alone, Unicode's included, is no token at all. A vertical tab
// separates no tokens ("3\v4" is one unknown token), though the ends of a
// line lose it as they lose all white space.
TEST(Tokens, SplitAtSeparatorsAnywhereInTheLine) {
  struct Case {
    const char* line;
    Values stack;
    const char* output;
  } cases[] = {
      {"", {}, ""},
      {" \t \r\n", {}, ""},
      {"\xc2\xa0 \xe2\x80\x83", {}, ""},
      {"7", {7}, ""},
      {"  7", {7}, ""},
      {"7 \t", {7}, ""},
      {"\xc2\xa0"
       "7"
       "\xc2\xa0",
       {7},
       ""},
      {"1  2\t\t3", {1, 2, 3}, ""},
      {"\t1 2 +  ", {3}, "= 3\n"},
      {"3\v4", {}, "unknown command or operator!\n"},
      {"\v3\v", {3}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    MemOut out;
    auto calc = NewCalc(out.file());
    EXPECT_EQ(calc->Eval(c.line), Outcome::kContinue);
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
    EXPECT_EQ(out.Take(), c.output);
  }
}

// A registered name reaches no script without an interpreter to call it
// (this used to dereference the missing interpreter).
TEST(Scripts, RegisteredNameWithoutInterpreterIsUnknown) {
  FuncRegistry registry;
  registry.Register("f", 1, "one");
  MemOut out;
  auto calc = NewCalc(out.file(), &registry);
  EXPECT_EQ(calc->Eval("1 f"), Outcome::kContinue);
  EXPECT_TRUE(SameValues(calc->stack.values(), {1}));
  EXPECT_EQ(out.Take(), "unknown command or operator!\n");
}

// The registry holds its names in no order; help lists them sorted, which
// is what a reader scans.
TEST(Scripts, HelpListsTheScriptFunctionsSorted) {
  FuncRegistry registry;
  for (const char* name : {"zeta", "mid", "alpha", "Beta", "alpha2", "m"}) {
    registry.Register(name, 1, std::string("about ") + name);
  }
  MemOut out;
  auto calc = NewCalc(out.file(), &registry);
  calc->Eval("help");
  const std::string shown = out.Take();
  const std::size_t at = shown.find("Lua functions:\n");
  ASSERT_NE(at, std::string::npos) << shown;
  std::vector<std::string> names;
  std::istringstream listing(shown.substr(at + 15));
  // Up to the empty line before the later words.
  for (std::string line; std::getline(listing, line) && !line.empty();)
    names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "alpha", "alpha2", "m", "mid", "zeta"}));
}

// In a script run a failure message begins with its place: the input line
// when there is one, and the token as a terminal can show it safely. At the
// prompt the message stands alone.
TEST(Failures, NameTheirPlaceInAScriptRun) {
  const std::string e_acute = "\xc3\xa9";  // two bytes
  std::string long_word;
  for (int i = 0; i < 40; ++i) long_word += e_acute;
  struct Case {
    std::string line;
    bool script_run;
    std::uint64_t line_number;  // 0: no line source
    std::string err;
  } cases[] = {
      {"1 foo", true, 3, "line 3: foo: unknown command or operator!\n"},
      {"1 foo", true, 0, "foo: unknown command or operator!\n"},
      {"1 foo", false, 3, "unknown command or operator!\n"},
      {"1 0 /", true, 12, "line 12: /: error: division by null!\n"},
      {"undo", true, 0, "undo: error: stack is empty.\n"},
      {"a\x1b[2Jb", true, 1, "line 1: a\\x1b[2Jb: unknown command or operator!\n"},
      {"\xff" + e_acute + "\vq", true, 0,
       "\\xff" + e_acute + "\\vq: unknown command or operator!\n"},
      {"a\\x", true, 0, "a\\x: unknown command or operator!\n"},
      // A token of up to 64 bytes shows whole, a longer one its first 60
      // bytes, cut before a character that would cross them.
      {std::string(64, 'z'), true, 0, std::string(64, 'z') + ": unknown command or operator!\n"},
      {std::string(65, 'z'), true, 0, std::string(60, 'z') + "...: unknown command or operator!\n"},
      {"z" + long_word, true, 0,
       "z" + long_word.substr(0, 58) + "...: unknown command or operator!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemOut out, err;
    auto calc = NewCalc(out.file());
    if (c.script_run) calc->SendFailuresTo(err.file());
    const std::uint64_t number = c.line_number;
    if (number != 0) calc->SetLineSource([number] { return number; });
    calc->Eval(c.line);
    EXPECT_EQ((c.script_run ? err : out).Take(), c.err);
  }
}

// The place is of the token that failed, not of the last one read: words
// after it on the line and the next line leave the message alone.
TEST(Failures, PlaceIsOfTheFailingTokenEvenInLaterLines) {
  MemOut out, err;
  auto calc = NewCalc(out.file());
  calc->SendFailuresTo(err.file());
  std::uint64_t number = 1;
  calc->SetLineSource([&number] { return number; });
  calc->Eval("2 nope 3 +");
  number = 2;
  calc->Eval("4 0 / 5");
  calc->SetLineSource(nullptr);
  calc->Eval("clear swap");
  EXPECT_EQ(err.Take(),
            "line 1: nope: unknown command or operator!\n"
            "line 2: /: error: division by null!\n"
            "swap: error: swap needs two values on the stack\n");
  EXPECT_EQ(calc->ExitStatus(), 1);
}

// With DataWords::kRefuse (-n) the first word of a line that is no number stops the
// line: it is refused and nothing after it runs, numbers before it count.
TEST(Failures, NumbersOnlyRefusesTheFirstWord) {
  struct Case {
    const char* line;
    Outcome outcome;
    Values stack;
    const char* err;
  } cases[] = {
      {"1 -2.5 0x1p1 inf", Outcome::kContinue, {1, -2.5, 2, HUGE_VAL}, ""},
      {"1 2 - 3",
       Outcome::kRefused,
       {1, 2},
       "line 7: -: error: not a number; -n takes numbers only\n"},
      {"Pi", Outcome::kRefused, {}, "line 7: Pi: error: not a number; -n takes numbers only\n"},
      {"quit 1",
       Outcome::kRefused,
       {},
       "line 7: quit: error: not a number; -n takes numbers only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemOut out, err;
    auto calc = NewCalc(out.file());
    calc->SendFailuresTo(err.file());
    calc->SetLineSource([] { return std::uint64_t{7}; });
    calc->data_words = DataWords::kRefuse;
    EXPECT_EQ(calc->Eval(c.line), c.outcome);
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
    EXPECT_EQ(err.Take(), c.err);
    EXPECT_EQ(out.Take(), "");
  }
}

// With DataWords::kNote the words run as ever, and the count and the first
// one's place (escaped, as failures show tokens) are kept for the note.
TEST(Failures, NotedWordsRunAndTheFirstIsKept) {
  struct Case {
    std::vector<const char*> lines;
    Values stack;
    std::uint64_t count;
    const char* first;
  } cases[] = {
      {{"1 2 3"}, {1, 2, 3}, 0, ""},
      {{"5", "4", "-", "3"}, {1, 3}, 1, "line 3: -"},
      {{"1 2", "+ 4 x"}, {12}, 2, "line 2: +"},
      {{"1", "2 \x1b[2J"}, {1, 2}, 1, "line 2: \\x1b[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.size());
    MemOut out, err;
    auto calc = NewCalc(out.file());
    calc->SendFailuresTo(err.file());
    std::uint64_t line = 0;
    calc->SetLineSource([&line] { return line; });
    calc->data_words = DataWords::kNote;
    for (const char* text : c.lines) {
      ++line;
      EXPECT_EQ(calc->Eval(text), Outcome::kContinue);
    }
    EXPECT_EQ(calc->noted_words.count, c.count);
    EXPECT_EQ(calc->noted_words.first, c.first);
  }
}

}  // namespace
}  // namespace kalk
