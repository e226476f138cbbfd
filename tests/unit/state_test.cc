/*
 * Checks the text form of a session in memory, without touching files: FormatState turns a
 * SessionState into lines, ParseState reads them back or names the problem and its line, and
 * StatePath picks where the file belongs. A filled sample state serves in two ways. It is the
 * input of the round trip, and elsewhere it is the output object handed to ParseState, so that
 * anything not reset shows up as a leftover.
 */
#include "state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace kalk {
namespace {

// Bit for bit: -0 is not 0, and a NaN keeps its sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

SessionState sample() {
  SessionState s;
  // Values that a careless number format would lose: 0.30000000000000004 turns into 0.3 at 16
  // digits, 5e-324 is the smallest subnormal and 2.2250738585072014e-308 the smallest normal
  // double. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is already stored as
  // 9007199254740992.
  const double values[] = {1,
                           0.1,
                           -0.0,
                           1e300,
                           5e-324,
                           2.2250738585072014e-308,
                           0.30000000000000004,
                           -HUGE_VAL,
                           HUGE_VAL,
                           std::numeric_limits<double>::quiet_NaN(),
                           9007199254740993.0,
                           1.0 / 3};
  for (double v : values) s.stack.push_back(v);
  // The names are in ascending order, which ParseState insists on: b before a is refused as out of
  // order.
  s.registers = {{"a", 42}, {"r_2", -1.5}, {"zz", 1e-7}};
  s.has_lastx = true;
  s.lastx = 2.0 / 3;
  // 17 is the largest number of decimals in use; a display line with 18 is refused.
  s.modes.display = {Display::kEngineering, 17};
  s.modes.degrees = true;
  return s;
}

TEST(StateFile, RoundTripsEveryValueExactly) {
  const SessionState in = sample();
  const std::string text = FormatState(in);
  SessionState out;
  std::string detail;
  ASSERT_EQ(ParseState(text, &out, &detail), StateProblem::kNone) << detail << "\n" << text;
  ASSERT_EQ(out.stack.size(), in.stack.size());
  for (std::size_t i = 0; i < in.stack.size(); ++i) {
    // A plain == would fail for NaN and would accept 0 for -0. So values must match bit for bit,
    // except that any NaN may stand for another.
    EXPECT_TRUE(sameBits(out.stack[i], in.stack[i]) ||
                (std::isnan(out.stack[i]) && std::isnan(in.stack[i])))
        << i << ": " << out.stack[i];
  }
  EXPECT_EQ(out.registers, in.registers);
  EXPECT_TRUE(out.has_lastx);
  EXPECT_TRUE(sameBits(out.lastx, in.lastx));
  EXPECT_EQ(out.modes.display.form, Display::kEngineering);
  EXPECT_EQ(out.modes.display.decimals, 17);
  EXPECT_TRUE(out.modes.degrees);
  // Writing what was read gives the same bytes.
  EXPECT_EQ(FormatState(out), text);
}

TEST(StateFile, TheEmptyStateAndEveryDisplayMode) {
  const Display modes[] = {{Display::kShortest, 0}, {Display::kFixed, 0},
                           {Display::kFixed, 4},    {Display::kExponent, 3},
                           {Display::kHex, 0},      {Display::kOctal, 0},
                           {Display::kBinary, 0},   {Display::kSignificant, 12}};
  for (const Display& d : modes) {
    SessionState in;
    in.modes.display = d;
    // Starts out filled, while the text parsed has no stack, register or lastx lines. Those fields
    // must therefore be reset by ParseState, not just left alone.
    SessionState out = sample();
    std::string detail;
    ASSERT_EQ(ParseState(FormatState(in), &out, &detail), StateProblem::kNone) << detail;
    EXPECT_EQ(out.modes.display.form, d.form);
    EXPECT_EQ(out.modes.display.decimals, d.decimals);
    EXPECT_TRUE(out.stack.empty());
    EXPECT_TRUE(out.registers.empty());
    EXPECT_FALSE(out.has_lastx);
    EXPECT_FALSE(out.modes.degrees);
  }
  // The smallest complete file: display and angle are written even at their defaults, whereas an
  // empty stack, no registers and no lastx leave no line at all.
  EXPECT_EQ(FormatState({}), "kalk state 1\ndisplay std\nangle rad\nend\n");
}

// One refused text with its expected result. The detail is compared whole, so a change of wording
// or of line counting in ParseState has to be repeated here.
struct Refused {
  const char* text;
  StateProblem problem;
  const char* detail;
};

TEST(StateFile, RefusesWhatItDidNotWrite) {
  const Refused cases[] = {
      {"", StateProblem::kForeign, "line 1: not a state file of kalk"},
      {"hello\n", StateProblem::kForeign, "line 1: not a state file of kalk"},
      {"kalk state 1", StateProblem::kForeign, "line 1: not a state file of kalk"},
      {"kalk state x\nend\n", StateProblem::kForeign, "line 1: not a state file of kalk"},
      {"kalk state 0\nend\n", StateProblem::kForeign, "line 1: not a state file of kalk"},
      {"kalk state 2\nwhatever\n", StateProblem::kNewer,
       "written by a newer version of kalk (state version 2)"},
      {"kalk state 1\n", StateProblem::kDamaged, "line 2: the file ends before its last line"},
      {"kalk state 1\ndisplay std\n", StateProblem::kDamaged,
       "line 3: the file ends before its last line"},
      {"kalk state 1\nend", StateProblem::kDamaged, "line 2: the file ends before its last line"},
      {"kalk state 1\nend\nmore\n", StateProblem::kDamaged, "line 2: text after the last line"},
      {"kalk state 1\ndisplay fix\nend\n", StateProblem::kDamaged, "line 2: not a display mode"},
      {"kalk state 1\ndisplay fix 18\nend\n", StateProblem::kDamaged, "line 2: not a display mode"},
      {"kalk state 1\ndisplay hex 2\nend\n", StateProblem::kDamaged, "line 2: not a display mode"},
      {"kalk state 1\nangle grad\nend\n", StateProblem::kDamaged, "line 2: not an angle mode"},
      {"kalk state 1\nlastx 1x\nend\n", StateProblem::kDamaged, "line 2: not a number"},
      {"kalk state 1\nregister 1a 2\nend\n", StateProblem::kDamaged, "line 2: not a register name"},
      {"kalk state 1\nregister b 2\nregister a 1\nend\n", StateProblem::kDamaged,
       "line 3: registers out of order"},
      {"kalk state 1\nstack 2\n1\nend\n", StateProblem::kDamaged, "line 4: not a number"},
      {"kalk state 1\nstack 3\n1\n2\n", StateProblem::kDamaged,
       "line 2: more values announced than the file holds"},
      {"kalk state 1\nstack 99999999999999\n1\nend\n", StateProblem::kDamaged,
       "line 2: more values announced than the file holds"},
      {"kalk state 1\nstack 1\n 1\nend\n", StateProblem::kDamaged, "line 3: not a number"},
      {"kalk state 1\nangle deg\nangle rad\nend\n", StateProblem::kDamaged,
       "line 3: not a line of a state file"},
      {"kalk state 1\nstack 1\n1\nstack 1\n2\nend\n", StateProblem::kDamaged,
       "line 4: not a line of a state file"},
  };
  for (const Refused& c : cases) {
    // Filled first, so that the empty stack and registers below prove that ParseState cleared them
    // on refusal.
    SessionState out = sample();
    std::string detail;
    EXPECT_EQ(ParseState(c.text, &out, &detail), c.problem) << c.text;
    EXPECT_EQ(detail, c.detail) << c.text;
    // Nothing of a refused file is taken.
    EXPECT_TRUE(out.stack.empty()) << c.text;
    EXPECT_TRUE(out.registers.empty()) << c.text;
  }
}

// An absolute first argument wins; null, empty or relative falls back to .local/state under the
// second. A relative directory would make the file's place depend on where the program was
// started.
TEST(StateFile, PathFollowsTheXdgRules) {
  EXPECT_EQ(StatePath("/x/state", "/home/u"), "/x/state/kalk/state");
  EXPECT_EQ(StatePath(nullptr, "/home/u"), "/home/u/.local/state/kalk/state");
  EXPECT_EQ(StatePath("", "/home/u"), "/home/u/.local/state/kalk/state");
  EXPECT_EQ(StatePath("relative", "/home/u"), "/home/u/.local/state/kalk/state");
  // With neither directory usable the result is empty, not a path built from the root such as
  // /.local/state/kalk/state.
  EXPECT_EQ(StatePath(nullptr, ""), "");
  EXPECT_EQ(StatePath(nullptr, nullptr), "");
}

}  // namespace
}  // namespace kalk
