// Small helpers shared by the calculator.
#pragma once

#include <initializer_list>
#include <string_view>

namespace kalk {

/// Whether `text` equals one entry of `list` exactly.
bool contains(std::initializer_list<std::string_view> list, std::string_view text);

/// The value of a constant name ("Pi", "E", ...); NaN for an unknown name.
double const2num(std::string_view name);

}  // namespace kalk
