// The level words (pick, roll, rolld, dupn, dropn), depth, lastx, the
// registers (=name, @name, vars) and the engineering form, on the calculator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc.h"
#include "calc_cases.h"
#include "interpreter.h"
#include "memout.h"

namespace kalk {
namespace {

TEST(StackWords, StackHistoryAndOutput) {
  const double nan = std::nan("");
  const EvalCase cases[] = {
      {"1 2 3 3 pick", false, {1, 2, 3, 1}, {}, ""},
      {"1 2 3 1 pick", false, {1, 2, 3, 3}, {}, ""},  // dup
      {"1 2 3 3 roll", false, {2, 3, 1}, {}, ""},     // rot
      {"1 2 3 2 roll", false, {1, 3, 2}, {}, ""},     // swap
      {"1 2 3 1 roll", false, {1, 2, 3}, {}, ""},
      {"1 2 3 3 rolld", false, {3, 1, 2}, {}, ""},
      {"1 2 3 1 rolld", false, {1, 2, 3}, {}, ""},
      {"1 2 2 dupn", false, {1, 2, 1, 2}, {}, ""},
      {"1 2 0 dupn", false, {1, 2}, {}, ""},
      {"1 2 3 2 dropn", false, {1}, {}, ""},
      {"1 2 3 3 dropn", false, {}, {}, ""},
      {"1 2 0 dropn", false, {1, 2}, {}, ""},
      {"4 1 2 3 3 roll", true, {4, 2, 3, 1}, {}, ""},  // once in batch mode too
      {"nan 1 pick", false, {nan, nan}, {}, ""},
      {"5 6 7 depth", false, {5, 6, 7, 3}, {}, "= 3\n"},
      {"depth", false, {0}, {}, "= 0\n"},
      // N must be a whole number from 1 (0 for dupn, dropn) to the depth below it.
      {"9 1 0 pick",
       false,
       {9, 1, 0},
       {},
       "error: pick needs a whole number from 1 to 2 on the stack\n"},
      {"9 1 3 roll",
       false,
       {9, 1, 3},
       {},
       "error: roll needs a whole number from 1 to 2 on the stack\n"},
      {"9 1 1.5 rolld",
       false,
       {9, 1, 1.5},
       {},
       "error: rolld needs a whole number from 1 to 2 on the stack\n"},
      {"9 -1 dupn",
       false,
       {9, -1},
       {},
       "error: dupn needs a whole number from 0 to 1 on the stack\n"},
      {"9 nan dropn",
       false,
       {9, nan},
       {},
       "error: dropn needs a whole number from 0 to 1 on the stack\n"},
      {"9 inf pick",
       false,
       {9, HUGE_VAL},
       {},
       "error: pick needs a whole number from 1 to 1 on the stack\n"},
      {"1 pick", false, {1}, {}, "error: pick needs a number N and N values below it\n"},
      {"roll", false, {}, {}, "error: roll needs a number N and N values below it\n"},
      {"dupn", false, {}, {}, "error: dupn needs a number N and N values below it\n"},
      // lastx: the top operand of the last operator or function.
      {"3 4 + lastx", false, {7, 4}, {"3.000000 + 4.000000 = 7.000000"}, "= 7\n= 4\n"},
      {"9 sqrt lastx", false, {3, 9}, {"sqrt(9.000000) = 3.000000"}, "= 3\n= 9\n"},
      {"1 2 3 4 + lastx",
       true,
       {10, 4},
       {"3.000000 + 4.000000 = 7.000000", "2.000000 + 7.000000 = 9.000000",
        "1.000000 + 9.000000 = 10.000000"},
       "= 10\n= 4\n"},
      {"1 2 3 max lastx", true, {3, 3}, {"max(all)"}, "= 3\n= 3\n"},
      {"1 0 / lastx", false, {0}, {}, "error: division by null!\n= 0\n"},  // consumed all the same
      {"3 4 + 5 swap lastx",
       false,
       {5, 7, 4},
       {"3.000000 + 4.000000 = 7.000000"},
       "= 7\n= 4\n"},  // stack words consume nothing
      {"5 + lastx", false, {5}, {}, "= 5\nerror: lastx needs an earlier operator or function\n"},
      {"lastx", false, {}, {}, "error: lastx needs an earlier operator or function\n"},
      // Registers.
      {"2.5 =r 10 @r x", false, {2.5, 25}, {"10.000000 x 2.500000 = 25.000000"}, "= 2.5\n= 25\n"},
      {"1 =a 2 =a @a", false, {1, 2, 2}, {}, "= 2\n"},
      {"1 =x_1 @x_1", false, {1, 1}, {}, "= 1\n"},
      {"=r", false, {}, {}, "error: =r needs a value on the stack\n"},
      {"@r", false, {}, {}, "error: register r is not set\n"},
      {"1 =R @r", false, {1}, {}, "error: register r is not set\n"},  // names keep their case
      // Not register names: still unknown words.
      {"1 = @ =1 @_a =a- @a.b",
       false,
       {1},
       {},
       "unknown command or operator!\nunknown command or operator!\nunknown command or operator!\n"
       "unknown command or operator!\nunknown command or operator!\nunknown command or "
       "operator!\n"},
      {"2 =b 1 =a 3 =a_ vars", false, {2, 1, 3}, {}, "a = 1\na_ = 3\nb = 2\n"},
      {"1 3 / =t 3 fix vars",
       false,
       {1.0 / 3},
       {"1.000000 / 3.000000 = 0.333333"},
       "= 0.3333333333333333\nt = 0.333\n"},
      {"vars", false, {}, {}, ""},
      // The engineering form.
      {"2 eng 12345.678 1 x",
       false,
       {12345.678},
       {"12345.678000 x 1.000000 = 12345.678000"},
       "= 12.35e+03\n"},
      {"2 eng 999.999 1 x",
       false,
       {999.999},
       {"999.999000 x 1.000000 = 999.999000"},
       "= 1.00e+03\n"},
      {"0 eng 0.000123 1 x", false, {0.000123}, {"0.000123 x 1.000000 = 0.000123"}, "= 123e-06\n"},
      {"2 eng inf 1 x", false, {HUGE_VAL}, {"+Inf x 1.000000 = +Inf"}, "= +Inf\n"},
      {"18 eng", false, {18}, {}, "error: eng needs a whole number from 0 to 17 on the stack\n"},
  };
  ExpectEvalCases(cases);
}

// Each undo goes back to before the last word: the stack, lastx, a register
// and the display mode, each as it was then.
TEST(StackWords, UndoGivesBackWhatTheWordChanged) {
  struct Case {
    const char* line;
    const char* then;  // evaluated after undo
    const char* printed;
  } cases[] = {
      {"1 2 3 3 roll undo", "dump", "1\n2\n3\n3\n"},
      {"1 2 3 2 dropn undo", "dump", "1\n2\n3\n2\n"},
      {"3 4 + 9 sqrt undo", "lastx", "= 4\n"},
      {"3 4 + undo", "lastx", "error: lastx needs an earlier operator or function\n"},
      {"3 4 + 9 sqrt undo undo", "lastx", "= 4\n"},  // one level, as for the stack
      {"3 4 + 9 undo", "lastx", "= 4\n"},            // a push consumed nothing
      {"1 =r undo", "@r", "error: register r is not set\n"},
      {"1 =r 2 =r undo", "@r", "= 1\n"},
      {"1 =r 2 =r 5 undo", "@r", "= 2\n"},  // undo took back the 5, not the register
      {"1 =r 2 =r undo undo", "@r", "= 1\n"},
      {"2 eng undo", "12345.678 1 x", "= 12345.678\n"},
      {"2 fix 2 eng undo", "12345.678 1 x", "= 12345.68\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->Eval(c.line);
    out.Take();
    calc->Eval(c.then);
    std::string got = out.Take();
    if (std::string(c.then) == "dump") got = got.substr(got.find(":\n") + 2);
    EXPECT_EQ(got, c.printed);
  }
}

// The levels count from the top all the way down a deep stack.
TEST(StackWords, DeepRollMovesTheBottomValue) {
  MemOut out;
  auto calc = NewCalc(out.file());
  std::string line;
  for (int i = 1; i <= 1000000; ++i) line += std::to_string(i) + " ";
  calc->Eval(line);
  calc->Eval("1000000 roll 1000000 rolld 1000000 roll");
  const Values& v = calc->stack.values();
  ASSERT_EQ(v.size(), 1000000u);
  EXPECT_EQ(v.front(), 2);
  EXPECT_EQ(v[999998], 1000000);
  EXPECT_EQ(v.back(), 1);
  calc->Eval("undo");  // to after rolld, the first order again
  EXPECT_EQ(calc->stack.values().back(), 1000000);
  EXPECT_EQ(calc->stack.values().front(), 1);
}

TEST(StackWords, PromptShowsTheEngineeringMode) {
  const std::string marker = "\x1b[31m\xc2\xbb\x1b[0m ";
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("1 2 eng");
  EXPECT_EQ(calc->Prompt(), "kalk->eng2 [1]" + marker);
  calc->Eval("std");
  EXPECT_EQ(calc->Prompt(), "kalk [1]" + marker);
}

// Tab offers "@" with each register's name, before the script functions.
TEST(StackWords, CompletionOffersTheRegistersAfterAnAt) {
  MemOut out;
  FuncRegistry registry;
  auto calc = NewCalc(out.file(), &registry);
  EXPECT_TRUE(calc->CompletionNames().empty());
  registry.Register("rad", 1, "a script function");
  calc->Eval("1 =rate 2 =radius 3 =x");
  EXPECT_EQ(calc->CompletionNames(), (std::vector<std::string>{"@radius", "@rate", "@x", "rad"}));
  calc->Eval("4 =rab");  // registers stored later are offered too
  EXPECT_EQ(calc->CompletionNames(),
            (std::vector<std::string>{"@rab", "@radius", "@rate", "@x", "rad"}));
}

// Registers set by the configuration script at start.
TEST(StackWords, RegistersSetWithNothingForUndo) {
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->registers.Set("g", 9.81);
  calc->Eval("@g 1 =g undo @g");
  EXPECT_EQ(out.Take(), "= 9.81\n= 9.81\n");
}

}  // namespace
}  // namespace kalk
