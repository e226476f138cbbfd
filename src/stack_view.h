// The visible stack: the top levels of the stack as lines to draw above the
// prompt ("3: 7", "2: 8", "1: 9"). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bigalloc.h"
#include "number_print.h"

namespace kalk {

/// The top `levels` values of `values` (bottom first), one line each, the
/// deepest first and level 1 (the top) last, as "2: 8": the level numbers
/// and the values, printed as `display` asks, each right-aligned in a
/// column of their own. Fewer lines when the stack holds fewer values.
/// With `width` above 0, the values' column ends within that many columns
/// even when a value is wider (its line is then too long for the caller
/// to cut), so that the short values stay in sight.
std::vector<std::string> StackLines(const Values& values, std::size_t levels, Display display,
                                    std::size_t width = 0);

}  // namespace kalk
