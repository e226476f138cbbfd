#include "stack_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalk {
namespace {

using Lines = std::vector<std::string>;

Values of(std::initializer_list<double> v) { return Values(v); }

TEST(StackLines, TopLevelsRightAlignedTopLast) {
  struct Case {
    Values values;
    std::size_t levels;
    Display display;
    Lines want;
    std::size_t width = 0;
  } cases[] = {
      {of({7, 8, 9}), 3, {}, {"3: 7", "2: 8", "1: 9"}},
      // Only the top levels; the rest of the stack is not drawn.
      {of({1, 2, 7, 8, 9}), 2, {}, {"2: 8", "1: 9"}},
      // Empty levels are not drawn.
      {of({5}), 4, {}, {"1: 5"}},
      {of({}), 4, {}, {}},
      {of({1, 2}), 0, {}, {}},
      {of({-1.5, 1234567, 0.25}), 3, {}, {"3:         -1.5", "2: 1.234567e+06", "1:         0.25"}},
      {of({1, 2}), 2, {Display::kFixed, 2}, {"2: 1.00", "1: 2.00"}},
      {of({255, 1}), 2, {Display::kHex, 0}, {"2: 0xff", "1:  0x1"}},
      // Level numbers of two digits line up too.
      {of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
       10,
       {},
       {"10:  1", " 9:  2", " 8:  3", " 7:  4", " 6:  5", " 5:  6", " 4:  7", " 3:  8", " 2:  9",
        " 1: 10"}},
      // Within a width the column ends there, and a wider value sticks out.
      {of({7, 0.3333333333333333, 8}),
       3,
       {},
       {"3:      7", "2: 0.3333333333333333", "1:      8"},
       9},
      {of({7, 8}), 2, {}, {"2: 7", "1: 8"}, 9},
      {of({7, 8}), 2, {}, {"2: 7", "1: 8"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StackLines(c.values, c.levels, c.display, c.width), c.want) << c.levels;
  }
}

}  // namespace
}  // namespace kalk
