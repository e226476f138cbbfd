// The calculation history's records: what goes in comes out as the same
// lines, in order, however the records fall into the history's blocks.
#include "calc_history.h"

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

TEST(CalcHistory, FormatsFillMissingValuesWithZeroAndNames) {
  CalcHistory history;
  history.Add("sqrt(%f) = %f", {16, 4});
  history.Add("%s(%f,%f) = %f", {1.5, -2}, 0, "pair");
  history.Add("%f %c %f", {7}, '^');
  history.Add("avg(all)", {});
  history.Add("%s(*) = %f", {3}, 0, "pair");
  EXPECT_EQ(history.Lines(), (std::vector<std::string>{
                                 "sqrt(16.000000) = 4.000000",
                                 "pair(1.500000,-2.000000) = 0.000000",
                                 "7.000000 ^ 0.000000",
                                 "avg(all)",
                                 "pair(*) = 3.000000",
                             }));
  EXPECT_EQ(history.size(), 5u);
}

// Steps that continue a run are packed after it until its block is full;
// the run then goes on as a new record in the next block. Runs far longer
// than a block, other records and folds between them, and steps that do not
// continue (another operator, another right operand) must all keep their
// lines.
TEST(CalcHistory, RunsOfStepsKeepTheirLinesAcrossBlocks) {
  CalcHistory history;
  std::vector<std::string> want;
  double x = 1;
  auto step = [&](char op, double a, double b) {
    x = ApplyOperator(op, a, b);
    history.AddStep(op, a, b, x);
    want.push_back(stepLine(a, op, b));
  };
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 20000; ++k) step('+', k % 7, x);  // one long run
    step('-', 1, x);                                      // another operator
    step('-', 2, 5);                                      // another right operand
    history.Add("max(all)", {});
    want.push_back("max(all)");
    step('-', 3, x);  // after another record: a run of its own
    auto read = std::make_unique<Values>(Values{2, 3, 4});
    history.AddRun('x', std::move(read), 2);
    want.push_back(stepLine(3, 'x', 2));
    want.push_back(stepLine(4, 'x', 6));
    step('x', 1, 24);  // continues the numbers, but never a fold's run
  }
  EXPECT_EQ(history.size(), want.size());
  const std::vector<std::string> got = history.Lines();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i;
}

// A fold that stopped before its first step prints nothing, but the history
// still keeps what it read: the stack's backup reads it until its next
// backup.
TEST(CalcHistory, FoldWithoutStepsPrintsNothing) {
  CalcHistory history;
  auto read = std::make_unique<Values>(Values{0, 5});
  const Values* kept = read.get();
  history.AddRun('/', std::move(read), 0);
  EXPECT_EQ(history.size(), 0u);
  EXPECT_TRUE(history.Lines().empty());
  EXPECT_EQ((*kept)[1], 5);
}

}  // namespace
}  // namespace kalk
