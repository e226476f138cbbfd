// The calculation history's records: what goes in comes out as the same
// lines, in order, whatever the kinds of records around them.
#include "calc_history.h"

#include "number_print.h"
#include "tests/support/history_lines.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Each kind of record takes its own values from the history's pool: mixed in
// any order, many of them, each line must still get its own values.
TEST(CalcHistory, RecordsOfEveryKindKeepTheirLinesInOrder) {
  CalcHistory history;
  std::vector<std::string> want;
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
    auto read = std::make_shared<const Values>(Values{2, 3, 4});
    history.AddFold('x', read, 2);
    want.push_back(stepLine(3, 'x', 2));
    want.push_back(stepLine(4, 'x', 6));
    step('^', 1.5, 2);
  }
  const std::vector<std::string> got = HistoryLines(history);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i;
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
