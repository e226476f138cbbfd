// Memory that runs out in the middle of any word: the calculator runs under
// an allocator that fails its Nth allocation, for every N up to the number a
// whole session makes. Each time the evaluator must return (no exception
// escapes it, no abort), say so or give the same output as without the
// failure, and leave a calculator that still works; the sanitizer build's
// leak check sees that nothing is lost on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "calc.h"
#include "calc_cases.h"
#include "interpreter.h"
#include "memout.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/kalk_process.h"

namespace kalk {
namespace {

// A session that reaches every kind of word: numbers, operators and their
// batch folds, math and aggregate functions, statistics that copy the stack,
// stack and level words, registers, whole numbers, display modes, the
// listings, undo, a script function of one value and one of the whole stack.
const std::vector<std::string> kSession = {
    "1 2 + 3 x 4 - 2 / 2 ^",
    "1 2 3 4 5 6 7 8 9 10",
    "5 dupn depth 3 pick 4 roll 2 rolld swap over rot dup drop",
    "sum mean median 25 perc stdev var geomean harmmean q1 iqr range",
    "1 2 3 4 5 summary hist count max min",
    "sqrt 2 hypot 9 sqrt ln exp sin",
    "=a @a 3 =b vars lastx",
    "0xff 0x0f and 3 shl 7 fact 5 2 comb 12 18 gcd",
    "2 fix 1.23456 3 sci std hex 255 std",
    "batch 1 2 3 4 5 + batch",
    "6 7 8 addone 1 2 3 sumall",
    "history dump undo undo",
    "help",
    "unknownword 1 0 /",
};

// `dump` shows where the stack lives, which changes from run to run.
std::string withoutAddresses(std::string text) {
  for (std::size_t at = 0; (at = text.find("(0x", at)) != std::string::npos;) {
    const std::size_t end = text.find(')', at);
    if (end == std::string::npos) break;
    text.replace(at, end - at + 1, "(ADDR)");
    at += 6;
  }
  return text;
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    std::ofstream(dir_ + "/k.lua") << "function init()\n"
                                      "  register('addone', 1, 'x + 1')\n"
                                      "  register('sumall', -1, 'the sum')\n"
                                      "end\n"
                                      "function addone(x) return x + 1 end\n"
                                      "function sumall(t) local s = 0\n"
                                      "  for _, v in ipairs(t) do s = s + v end return s end\n";
  }

  struct Run {
    std::string out;
    long failed = 0;
    bool threw = false;
  };

  // The session on a fresh calculator with allocation `fail_at` failing
  // (0: none), then, with memory back, a line that needs the stack, the
  // history and a listing to be whole.
  Run session(long fail_at) {
    Run run;
    MemOut out;
    FuncRegistry registry;
    auto calc = NewCalc(out.file(), &registry);
    Interpreter interpreter(&registry, out.file());
    std::string error;
    EXPECT_TRUE(interpreter.Load(dir_ + "/k.lua", &error)) << error;
    calc->SetInterpreter(&interpreter);
    kalktest::FailAllocation(fail_at);
    for (const std::string& line : kSession) {
      try {
        calc->Eval(line);
      } catch (...) {
        run.threw = true;
      }
    }
    run.failed = kalktest::FailedAllocations();
    kalktest::FailAllocation(0);
    run.out = withoutAddresses(out.Take());
    calc->Eval("clear 1 2 + dump history");
    const std::string after = out.Take();
    EXPECT_NE(after.find("= 3\n"), std::string::npos) << after;
    EXPECT_NE(after.find("1.000000 + 2.000000 = 3.000000\n"), std::string::npos);
    return run;
  }

  kalktest::TempDir temp_;
  const std::string& dir_ = temp_.path();
};

TEST_F(OutOfMemory, EveryAllocationOfASessionMayFail) {
  const Run whole = session(0);
  ASSERT_EQ(whole.out.find("out of memory"), std::string::npos) << whole.out;
  long fail_at = 1;
  long reported = 0;
  for (;; ++fail_at) {
    SCOPED_TRACE("allocation " + std::to_string(fail_at) + " fails");
    const Run run = session(fail_at);
    ASSERT_FALSE(run.threw);
    if (run.failed == 0) {
      // The session made fewer allocations: it ran whole.
      EXPECT_EQ(run.out, whole.out);
      break;
    }
    // A failure that a word absorbs (a reservation with a smaller one to
    // fall back on) must change nothing.
    if (run.out.find("error: out of memory") == std::string::npos) {
      ASSERT_EQ(run.out, whole.out);
    } else {
      ++reported;
    }
  }
  // The sweep went through the session's allocations, and most failed a word.
  EXPECT_GT(fail_at, 50);
  EXPECT_GT(reported, fail_at / 2);
}

// At the prompt the word that ran out gives back what it changed, the rest
// of its line is left, and the session goes on with all the memory it had.
TEST(OutOfMemoryAtThePrompt, TheWordChangesNothingAndTheSessionGoesOn) {
  MemOut out;
  auto calc = NewCalc(out.file());
  // Fifteen values; with the 3 below the stack's first block is full, so
  // dupn's first push must grow it.
  calc->Eval("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
  out.Take();
  const std::int64_t rev = calc->stack.rev + 1;
  kalktest::FailAllocation(1);
  const Outcome outcome = calc->Eval("3 dupn 99");
  kalktest::FailAllocation(0);
  EXPECT_EQ(outcome, Outcome::kOutOfMemory);
  EXPECT_EQ(out.Take(), "error: out of memory, with 16 values on the stack\n");
  EXPECT_EQ(calc->stack.Len(), 16u);
  EXPECT_EQ(calc->stack.Last(), 3);
  EXPECT_EQ(calc->stack.rev, rev);
  EXPECT_EQ(calc->ExitStatus(), 0);
  EXPECT_EQ(calc->Eval("3 dupn depth"), Outcome::kContinue);
  EXPECT_EQ(out.Take(), "= 19\n");
}

// With undo levels enough for the line, the whole line gives back what it
// changed, wherever in it memory ran out: the stack is as before the line.
TEST(OutOfMemoryAtThePrompt, WithUndoLevelsTheWholeLineGoesBack) {
  const std::string line = "4 5 6 7 8 9 10 11 12 13 14 15 16 17 3 dupn 2 x 20 dupn 99";
  long given_back = 0;
  for (long fail_at = 1;; ++fail_at) {
    SCOPED_TRACE("allocation " + std::to_string(fail_at) + " fails");
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->SetUndoLevels(100);
    calc->Eval("1 2 3");
    const std::uint64_t backups = calc->stack.backups;
    kalktest::FailAllocation(fail_at);
    const Outcome outcome = calc->Eval(line);
    const long failed = kalktest::FailedAllocations();
    kalktest::FailAllocation(0);
    if (failed == 0) {
      EXPECT_EQ(outcome, Outcome::kContinue);
      break;
    }
    if (outcome != Outcome::kOutOfMemory) continue;  // absorbed on the way
    calc->GiveBackSince(backups);
    ++given_back;
    EXPECT_TRUE(SameValues(calc->stack.values(), {1, 2, 3})) << out.Take();
    calc->Eval("+ depth");
    EXPECT_TRUE(SameValues(calc->stack.values(), {1, 5, 2})) << out.Take();
  }
  EXPECT_GT(given_back, 5);
}

}  // namespace
}  // namespace kalk
