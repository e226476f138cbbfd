// The whole-number words in the calculator: what they leave on the stack, in
// the history and on the output, what they refuse, and the display modes in
// other bases. Their arithmetic has its own tests (intmath_test.cc).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc.h"
#include "calc_cases.h"
#include "memout.h"

namespace kalk {
namespace {

TEST(WholeWords, StackHistoryAndOutput) {
  const double nan = std::nan("");
  const EvalCase cases[] = {
      {"255 15 and", false, {15}, {"and(255.000000, 15.000000) = 15.000000"}, "= 15\n"},
      {"12 10 or", false, {14}, {"or(12.000000, 10.000000) = 14.000000"}, "= 14\n"},
      {"12 10 xor", false, {6}, {"xor(12.000000, 10.000000) = 6.000000"}, "= 6\n"},
      {"5 not", false, {-6}, {"not(5.000000) = -6.000000"}, "= -6\n"},
      {"1 10 shl", false, {1024}, {"shl(1.000000, 10.000000) = 1024.000000"}, "= 1024\n"},
      {"-7 1 shr", false, {-4}, {"shr(-7.000000, 1.000000) = -4.000000"}, "= -4\n"},
      {"20 fact",
       false,
       {2432902008176640000.0},
       {"fact(20.000000) = 2432902008176640000.000000"},
       "= 2.43290200817664e+18\n"},
      {"171 fact", false, {HUGE_VAL}, {"fact(171.000000) = +Inf"}, "= +Inf\n"},
      {"52 5 comb",
       false,
       {2598960},
       {"comb(52.000000, 5.000000) = 2598960.000000"},
       "= 2.59896e+06\n"},
      {"5 2 perm", false, {20}, {"perm(5.000000, 2.000000) = 20.000000"}, "= 20\n"},
      {"12 18 gcd", false, {6}, {"gcd(12.000000, 18.000000) = 6.000000"}, "= 6\n"},
      {"4 6 lcm", false, {12}, {"lcm(4.000000, 6.000000) = 12.000000"}, "= 12\n"},
      {"-7 3 modulo", false, {2}, {"modulo(-7.000000, 3.000000) = 2.000000"}, "= 2\n"},
      {"7 2 modulo", false, {1}, {"modulo(7.000000, 2.000000) = 1.000000"}, "= 1\n"},
      {"7.5 -2 modulo", false, {-0.5}, {"modulo(7.500000, -2.000000) = -0.500000"}, "= -0.5\n"},
      {"5 0 modulo", false, {nan}, {"modulo(5.000000, 0.000000) = NaN"}, "= NaN\n"},
      // mod keeps its meaning beside modulo.
      {"-7 3 mod", false, {-1}, {"remainderf(-7.000000 / 3.000000) = -1.000000"}, "= -1\n"},
      // Below the operands the stack stays; in batch mode the words act once.
      {"9 12 18 gcd", false, {9, 6}, {"gcd(12.000000, 18.000000) = 6.000000"}, "= 6\n"},
      {"9 12 18 gcd", true, {9, 6}, {"gcd(12.000000, 18.000000) = 6.000000"}, "= 6\n"},
      {"1 2 3 not", true, {1, 2, -4}, {"not(3.000000) = -4.000000"}, "= -4\n"},
      // lastx gives back the top operand, as after the other functions.
      {"12 18 gcd lastx", false, {6, 18}, {"gcd(12.000000, 18.000000) = 6.000000"}, "= 6\n= 18\n"},
  };
  ExpectEvalCases(cases);
}

// A refused word prints what it needs, names itself, and changes nothing:
// no value, no history line, not even the backup.
TEST(WholeWords, RefusalsChangeNothing) {
  const EvalCase cases[] = {
      {"1.5 1 and",
       false,
       {1.5, 1},
       {},
       "error: and needs two whole numbers from -2^63 to 2^64-1\n"},
      {"1 nan xor",
       false,
       {1, std::nan("")},
       {},
       "error: xor needs two whole numbers from -2^63 to 2^64-1\n"},
      {"18446744073709551616 0 or",
       false,
       {18446744073709551616.0, 0},
       {},
       "error: or needs two whole numbers from -2^63 to 2^64-1\n"},
      {"0.5 not", false, {0.5}, {}, "error: not needs a whole number from -2^63 to 2^64-1\n"},
      {"1 64 shl",
       false,
       {1, 64},
       {},
       "error: shl needs a whole number from -2^63 to 2^64-1 and a count from 0 to 63\n"},
      {"1 -1 shr",
       false,
       {1, -1},
       {},
       "error: shr needs a whole number from -2^63 to 2^64-1 and a count from 0 to 63\n"},
      {"2 63 shl", false, {2, 63}, {}, "error: shl result does not fit in 64 bits\n"},
      {"1152921504606846976 1 or",
       false,
       {1152921504606846976.0, 1},
       {},
       "error: or result has more than 53 significant bits\n"},
      {"-1 fact", false, {-1}, {}, "error: fact needs a whole number of 0 or more\n"},
      {"2.5 fact", false, {2.5}, {}, "error: fact needs a whole number of 0 or more\n"},
      {"-5 2 comb", false, {-5, 2}, {}, "error: comb needs two whole numbers of 0 or more\n"},
      {"5 0.5 perm", false, {5, 0.5}, {}, "error: perm needs two whole numbers of 0 or more\n"},
      {"inf 3 gcd", false, {HUGE_VAL, 3}, {}, "error: gcd needs two whole numbers\n"},
      {"3 0.1 lcm", false, {3, 0.1}, {}, "error: lcm needs two whole numbers\n"},
      {"fact", false, {}, {}, "error: fact needs a value on the stack\n"},
      {"not", true, {}, {}, "error: not needs a value on the stack\n"},
      {"5 gcd", false, {5}, {}, "error: gcd needs two values on the stack\n"},
      {"5 modulo", false, {5}, {}, "error: modulo needs two values on the stack\n"},
      {"5 and 3 +",
       false,
       {8},
       {"5.000000 + 3.000000 = 8.000000"},
       "error: and needs two values on the stack\n= 8\n"},
  };
  ExpectEvalCases(cases);

  // undo after a refusal goes back past the last number, as if the word had
  // not been typed; after a result it gives the operands back.
  struct {
    const char* line;
    Values stack;
  } undo[] = {
      {"1 2 1.5 and undo", {1, 2}},
      {"1 2 64 shl undo", {1, 2}},
      {"7 12 18 gcd undo", {7, 12, 18}},
      {"7 5 not undo", {7, 5}},
  };
  for (const auto& c : undo) {
    SCOPED_TRACE(c.line);
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->Eval(c.line);
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
  }
}

TEST(BaseModes, ResultsListingPromptAndUndo) {
  const std::string marker = "\x1b[31m\xc2\xbb\x1b[0m ";
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("hex 255 1 + -31 1 x 0.5 1 x");
  EXPECT_EQ(out.Take(), "= 0x100\n= -0x1f\n= 0.5\n");
  EXPECT_EQ(calc->Prompt(), "kalk->hex [3]" + marker);
  calc->Eval("dump");
  const std::string listing = out.Take();
  EXPECT_NE(listing.find("):\n0x100\n-0x1f\n0.5\n"), std::string::npos) << listing;
  calc->Eval("oct 8 1 x");
  EXPECT_EQ(out.Take(), "= 0o10\n");
  EXPECT_EQ(calc->Prompt(), "kalk->oct [4]" + marker);
  calc->Eval("bin 5 1 x");
  EXPECT_EQ(out.Take(), "= 0b101\n");
  EXPECT_EQ(calc->Prompt(), "kalk->bin [5]" + marker);
  // The history keeps its six decimals.
  calc->Eval("history");
  const std::string history = out.Take();
  EXPECT_NE(history.find("255.000000 + 1.000000 = 256.000000\n"), std::string::npos) << history;
  // undo right after a mode word returns to the mode before it.
  calc->Eval("hex undo");
  EXPECT_EQ(calc->Prompt(), "kalk->bin [5]" + marker);
  calc->Eval("std 2 fix hex undo 1 3 /");
  EXPECT_EQ(out.Take(), "= 0.33\n");
  calc->Eval("std");
  EXPECT_EQ(calc->Prompt(), "kalk [6]" + marker);
}

// A mode word before the first number takes its backup at revision 0, where
// the stack has nothing to restore: undo still takes the mode back.
TEST(BaseModes, UndoOfAModeWordBeforeAnyNumber) {
  const std::string marker = "\x1b[31m\xc2\xbb\x1b[0m ";
  for (const char* line : {"hex undo", "oct undo", "bin undo", "2 drop hex undo"}) {
    SCOPED_TRACE(line);
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->Eval(line);
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(calc->Prompt(), "kalk [0]" + marker);
    calc->Eval("255 1 x");
    EXPECT_EQ(out.Take(), "= 255\n");
  }
  // With nothing done at all, undo still has nothing to restore.
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("undo");
  EXPECT_EQ(out.Take(), "error: stack is empty.\n");
}

}  // namespace
}  // namespace kalk
