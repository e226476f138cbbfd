// The undo record over the whole table: driven by the rows themselves, so
// that a new row is covered without a new case.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calc.h"
#include "calc_cases.h"
#include "memout.h"
#include "vocab.h"

namespace kalk {
namespace {

// Everything that undo gives back.
struct State {
  Values stack;
  Modes modes;
  std::map<std::string, double, std::less<>> registers;
  bool has_lastx;
  double lastx;
};

State stateOf(const Calc& calc) {
  return {calc.stack.values(), calc.modes, calc.registers.All(), calc.lastx.has_value(),
          calc.lastx.value()};
}

::testing::AssertionResult Same(const State& got, const State& want) {
  ::testing::AssertionResult values = SameValues(got.stack, want.stack);
  if (!values) return values;
  if (!(got.modes == want.modes)) return ::testing::AssertionFailure() << "a mode differs";
  if (got.registers != want.registers) return ::testing::AssertionFailure() << "a register differs";
  if (got.has_lastx != want.has_lastx || (got.has_lastx && got.lastx != want.lastx))
    return ::testing::AssertionFailure() << "lastx differs";
  return ::testing::AssertionSuccess();
}

// Every word of the table, and the register tokens, which no row names.
std::vector<std::string> everyToken() {
  std::vector<std::string> tokens;
  for (const Word& w : Vocabulary()) tokens.emplace_back(w.name);
  for (const char* token : {"=r", "=fresh", "@r", "@unset"}) tokens.emplace_back(token);
  return tokens;
}

// A state where every part differs from a new calculator's: a register, a
// display mode, lastx, and then the stack of `operands`. The stacks give the
// words that take N a fitting N and one that they refuse.
TEST(Undo, EveryRowThatChangesStateIsUndoneByOneUndoAndEveryOtherTakesNoRecord) {
  const char* const stacks[] = {"", "7", "1 2 3", "4 5 6 2", "-1.5 0.25", "60 2 10"};
  for (const std::string& token : everyToken()) {
    const Word* row = FindWord(token);
    if (row == nullptr) row = RegisterWord(token);
    ASSERT_NE(row, nullptr) << token;
    // A row that says it changes state must, wherever it is not refused:
    // else it only looks and takes a record for nothing.
    bool applied = false, changed = false;
    for (const char* operands : stacks) {
      for (bool batch : {false, true}) {
        SCOPED_TRACE(std::string(operands) + " " + token + (batch ? " (batch)" : ""));
        MemOut out;
        auto calc = NewCalc(out.file());
        calc->Eval("9 =r drop 4 sci 1 1 + drop 3 show");
        // Half the runs start in degrees, so that both deg and rad change it.
        if (batch) calc->Eval("deg");
        calc->Eval(operands);
        calc->batch = batch;
        out.Take();
        const State before = stateOf(*calc);
        const std::uint64_t records = calc->stack.backups;
        const std::int64_t rev = calc->stack.rev;
        const std::size_t lines = HistoryLines(calc->history).size();
        calc->Eval(token);
        const std::string said = out.Take();
        if (said.find("error: ") == std::string::npos) {
          applied = true;
          changed = changed || !Same(stateOf(*calc), before) || calc->stack.rev != rev ||
                    HistoryLines(calc->history).size() != lines;
        }
        if (row->command == Command::kUndo) {
          EXPECT_EQ(calc->stack.backups, records) << "undo takes no record";
          continue;
        }
        if (!row->changes || calc->stack.backups == records) {
          // It only looks, toggles a setting, or refused its operands.
          EXPECT_EQ(calc->stack.backups, records);
          EXPECT_TRUE(Same(stateOf(*calc), before));
          if (row->changes) {
            EXPECT_NE(said.find("error: "), std::string::npos) << said;
          }
          continue;
        }
        EXPECT_EQ(calc->stack.backups, records + 1) << "one record";
        calc->Eval("undo");
        EXPECT_TRUE(Same(stateOf(*calc), before));
      }
    }
    EXPECT_TRUE(!row->changes || !applied || changed) << token << " only looks";
  }
}

// With more than one undo record, every row that takes one is undone, and
// redone, whole; and going back step by step through a session, then
// forward again, passes through every state it had, in both directions.
TEST(Undo, SeveralRecordsUndoAndRedoEveryRow) {
  const char* const stacks[] = {"7", "1 2 3", "4 5 6 2", "60 2 10"};
  for (const std::string& token : everyToken()) {
    const Word* row = FindWord(token);
    if (row == nullptr) row = RegisterWord(token);
    ASSERT_NE(row, nullptr) << token;
    if (row->command == Command::kUndo || row->command == Command::kRedo) continue;
    for (const char* operands : stacks) {
      SCOPED_TRACE(std::string(operands) + " " + token);
      MemOut out;
      auto calc = NewCalc(out.file());
      calc->SetUndoLevels(4);
      calc->Eval("9 =r drop 4 sci 1 1 + drop 3 show deg");
      calc->Eval(operands);
      out.Take();
      const State before = stateOf(*calc);
      const std::uint64_t records = calc->stack.backups;
      calc->Eval(token);
      if (calc->stack.backups == records) continue;  // it took no record
      const State after = stateOf(*calc);
      out.Take();
      calc->Eval("undo");
      EXPECT_TRUE(Same(stateOf(*calc), before)) << "undo";
      calc->Eval("redo");
      EXPECT_TRUE(Same(stateOf(*calc), after)) << "redo";
      EXPECT_EQ(out.Take().find("error: "), std::string::npos);
    }
  }
}

TEST(Undo, SeveralRecordsWalkBackAndForthThroughTheSession) {
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->SetUndoLevels(100);
  const char* const steps[] = {"1",     "2",    "+", "=a",   "2",     "fix", "deg", "30", "sin",
                               "lastx", "swap", "3", "show", "clear", "5",   "dup", "x"};
  std::vector<State> states{stateOf(*calc)};
  for (const char* step : steps) {
    calc->Eval(step);
    states.push_back(stateOf(*calc));
  }
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    calc->Eval("undo");
    EXPECT_TRUE(Same(stateOf(*calc), states[i - 1])) << "undo to before " << steps[i - 1];
  }
  calc->Eval("undo");
  EXPECT_NE(out.Take().find("error: nothing to undo"), std::string::npos);
  for (std::size_t i = 1; i < states.size(); ++i) {
    calc->Eval("redo");
    EXPECT_TRUE(Same(stateOf(*calc), states[i])) << "redo of " << steps[i - 1];
  }
  calc->Eval("redo");
  EXPECT_NE(out.Take().find("error: nothing to redo"), std::string::npos);
  // Only the last N steps can be undone.
  auto few = NewCalc(out.file());
  few->SetUndoLevels(2);
  few->Eval("1 2 3 4");
  few->Eval("undo undo undo");
  EXPECT_TRUE(SameValues(few->stack.values(), Values{1, 2}));
  EXPECT_NE(out.Take().find("error: nothing to undo"), std::string::npos);
}

// Each part of the record goes back with the stack; after a number's push,
// which takes the stack's backup alone, undo gives back only the stack, and
// once used the backup gives nothing more.
TEST(Undo, GivesBackTheModeRegisterAndLastxWithTheStack) {
  MemOut out;
  auto calc = NewCalc(out.file());
  calc->Eval("3 =a 2 fix 5 sqrt");
  calc->Eval("7 =a hex 16");
  calc->Eval("undo");  // the push of 16: the stack alone
  EXPECT_EQ(calc->modes.display.form, Display::kHex);
  EXPECT_EQ(*calc->registers.Find("a"), 7);
  calc->Eval("undo undo");
  EXPECT_EQ(calc->modes.display.form, Display::kHex);
  EXPECT_EQ(*calc->registers.Find("a"), 7);
  calc->Eval("std undo");
  EXPECT_EQ(calc->modes.display.form, Display::kHex);
  calc->Eval("=b undo");
  EXPECT_EQ(calc->registers.Find("b"), nullptr) << "a new register goes again";
  calc->Eval("lastx drop 9 + undo");
  EXPECT_EQ(calc->lastx.value(), 5);
}

}  // namespace
}  // namespace kalk
