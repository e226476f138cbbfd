// Comparing stacks, and tables of lines with what they leave behind.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bigalloc.h"
#include "calc.h"
#include "memout.h"
#include "tests/support/history_lines.h"

namespace kalk {

// NaN never equals itself, so stacks are compared by their printed bits.
inline ::testing::AssertionResult SameValues(const Values& got, const Values& want) {
  bool same = got.size() == want.size();
  for (std::size_t i = 0; same && i < got.size(); ++i) {
    same = (std::isnan(got[i]) && std::isnan(want[i])) ||
           (got[i] == want[i] && std::signbit(got[i]) == std::signbit(want[i]));
  }
  if (same) return ::testing::AssertionSuccess();
  std::ostringstream s;
  s << "got {";
  for (double v : got) s << ' ' << v;
  s << " } want {";
  for (double v : want) s << ' ' << v;
  s << " }";
  return ::testing::AssertionFailure() << s.str();
}

/// One line evaluated on a new calculator, with batch mode on or off, and
/// the stack, history lines and output it leaves.
struct EvalCase {
  const char* line;
  bool batch;
  Values stack;
  std::vector<std::string> history;
  const char* output;
};

inline void ExpectEvalCases(std::span<const EvalCase> cases) {
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.batch ? " (batch)" : ""));
    MemOut out;
    auto calc = NewCalc(out.file());
    calc->batch = c.batch;
    calc->Eval(c.line);
    EXPECT_TRUE(SameValues(calc->stack.values(), c.stack));
    EXPECT_EQ(HistoryLines(calc->history), c.history);
    EXPECT_EQ(out.Take(), c.output);
  }
}

}  // namespace kalk
