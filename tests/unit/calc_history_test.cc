// The calculation history's records: what goes in comes out as the same
// lines, in order, whatever the kinds of records around them.
#include "calc_history.h"

#include "number_print.h"
#include "tests/support/history_lines.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kalk {
namespace {

// The line of one operator step, the way printf would write it.
std::string stepLine(double a, char op, double b) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%f %c %f = %f", a, op, b, ApplyOperator(op, a, b));
  return buf;
}

TEST(CalcHistory, TextsFillMissingValuesWithZeroAndCallsShowTheirArguments) {
  CalcHistory history;
  history.AddText("sqrt(%f) = %f", {16, 4});
  history.AddCall("pair", {1.5, -2}, 0.25);
  history.AddText("%f percent of %f = %f", {7});
  history.AddText("avg(all)", {3});
  history.AddCall("pair", {}, 3);
  history.AddCall("one", {-0.0}, 1e20);
  history.AddText("100% of %f", {2});
  EXPECT_EQ(HistoryLines(history), (std::vector<std::string>{
                                       "sqrt(16.000000) = 4.000000",
                                       "pair(1.500000,-2.000000) = 0.250000",
                                       "7.000000 percent of 0.000000 = 0.000000",
                                       "avg(all)",
                                       "pair(*) = 3.000000",
                                       "one(-0.000000) = 100000000000000000000.000000",
                                       "100% of 2.000000",
                                   }));
}

// A history and the lines it must print.
struct Fed {
  std::unique_ptr<CalcHistory> history;
  std::vector<std::string> want;
};

// Records of every kind, mixed, many of them; a fold of more values than a
// spilled fold is read back in at once.
Fed feedEveryKind(std::size_t bound) {
  Fed fed{std::make_unique<CalcHistory>(bound), {}};
  CalcHistory& history = *fed.history;
  std::vector<std::string>& want = fed.want;
  auto step = [&](char op, double a, double b) {
    history.AddStep(op, a, b);
    want.push_back(stepLine(a, op, b));
  };
  double x = 1;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 20000; ++k) {
      step('+', k % 7, x);
      x = ApplyOperator('+', k % 7, x);
    }
    step('-', 2, 5);
    history.AddText("max(all)", {9});
    want.push_back("max(all)");
    history.AddCall("f", {round + 0.5}, 2);
    want.push_back("f(" + FormatFixed(round + 0.5, 6) + ") = 2.000000");
    history.AddText("sqrt(%f) = %f", {16, 4});
    want.push_back("sqrt(16.000000) = 4.000000");
    auto read = std::make_shared<const Values>(Values{2, 3, 4});
    history.AddFold('x', read, 2);
    want.push_back(stepLine(3, 'x', 2));
    want.push_back(stepLine(4, 'x', 6));
    step('^', 1.5, 2);
  }
  // A fold that stopped at a division by zero keeps all it read, but prints
  // only its steps.
  Values big;
  for (int k = 0; k < 150000; ++k) big.push_back(k % 5 == 4 ? 0.5 : k % 5 + 1);
  big.push_back(0);
  big.push_back(7);
  const std::size_t steps = big.size() - 3;
  double b = big[0];
  for (std::size_t k = 0; k < steps; ++k) {
    want.push_back(stepLine(big[k + 1], '/', b));
    b = ApplyOperator('/', big[k + 1], b);
  }
  history.AddFold('/', std::make_shared<const Values>(std::move(big)), steps);
  step('*', 2, 3);
  return fed;
}

// Each kind of record takes its own values from the history's pool: mixed in
// any order, many of them, each line must still get its own values. With a
// small bound most of them go to the spill file, in many segments, and come
// back the same, in order.
TEST(CalcHistory, RecordsOfEveryKindKeepTheirLinesInOrder) {
  for (std::size_t bound : {CalcHistory::kMemoryBound, std::size_t{4096}, std::size_t{1000}}) {
    SCOPED_TRACE(bound);
    Fed fed = feedEveryKind(bound);
    if (bound < CalcHistory::kMemoryBound) {
      EXPECT_GT(fed.history->spilled_segments(), 10u);
    }
    const std::vector<std::string> got = HistoryLines(*fed.history);
    ASSERT_EQ(got.size(), fed.want.size());
    for (std::size_t i = 0; i < fed.want.size(); ++i)
      ASSERT_EQ(got[i], fed.want[i]) << "line " << i;
  }
}

// TMPDIR set for one scope.
class TempDirVariable {
 public:
  explicit TempDirVariable(const char* value) {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    setenv("TMPDIR", value, 1);
  }
  ~TempDirVariable() {
    if (had_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Without a spill file (TMPDIR names no directory) the records stay in
// memory: nothing is lost, and a later spill, once the file can be made,
// still prints everything in order.
TEST(CalcHistory, AFailedSpillKeepsTheRecordsInMemory) {
  Fed fed;
  {
    TempDirVariable none("/nonexistent/kalk-test");
    fed = feedEveryKind(4096);
    EXPECT_EQ(fed.history->spilled_segments(), 0u);
    EXPECT_EQ(HistoryLines(*fed.history), fed.want);
  }
  // More than the records that failed to spill: the next try comes at twice as many.
  for (int k = 0; k < 400000; ++k) {
    fed.history->AddStep('+', k, 1);
    fed.want.push_back(stepLine(k, '+', 1));
  }
  EXPECT_GT(fed.history->spilled_segments(), 0u);
  EXPECT_EQ(HistoryLines(*fed.history), fed.want);
}

// Spilled, a fold's values are the file's: the history lets go of the
// values it shared with the stack's backup.
TEST(CalcHistory, ASpilledFoldLetsGoOfItsValues) {
  CalcHistory history(64);
  auto read = std::make_shared<const Values>(Values{1, 2, 3, 4});
  history.AddFold('+', read, 3);
  EXPECT_EQ(read.use_count(), 2);
  for (int k = 0; k < 10; ++k) history.AddStep('-', k, 1);
  EXPECT_EQ(read.use_count(), 1);
  const std::vector<std::string> got = HistoryLines(history);
  ASSERT_EQ(got.size(), 13u);
  EXPECT_EQ(got[0], stepLine(2, '+', 1));
  EXPECT_EQ(got[2], stepLine(4, '+', 6));
  EXPECT_EQ(got[12], stepLine(9, '-', 1));
}

// A fold that stopped before its first step prints nothing and keeps
// nothing: the stack's backup holds what it read for itself.
TEST(CalcHistory, FoldWithoutStepsPrintsNothing) {
  CalcHistory history;
  auto read = std::make_shared<const Values>(Values{0, 5});
  history.AddFold('/', read, 0);
  EXPECT_TRUE(HistoryLines(history).empty());
  EXPECT_EQ(read.use_count(), 1);
}

}  // namespace
}  // namespace kalk
