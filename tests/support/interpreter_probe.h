// What the tests and fuzz targets look at inside an Interpreter, and the
// call by name alone that they make. Main thread only, as the Interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "interpreter.h"

namespace kalk {

struct InterpreterProbe {
  /// The number of values on the Lua stack; 0 between calls.
  static int StackTop(const Interpreter& i) { return lua_gettop(i.L_); }
  /// Bytes the Lua state holds now.
  static std::size_t MemoryInUse(const Interpreter& i) { return i.memory_.used; }
};

/// numargs of the function registered as `name`, 0 when there is none.
inline std::int64_t FuncNumArgs(const FuncRegistry& registry, std::string_view name) {
  const LuaFunction* f = registry.Find(name, std::numeric_limits<std::uint64_t>::max());
  return f == nullptr ? 0 : f->numargs;
}

/// Calls `name` with the count it is registered with.
inline CallResult CallLuaFunc(Interpreter& interpreter, const FuncRegistry& registry,
                              std::string_view name, const std::vector<double>& items) {
  return interpreter.Call(name, FuncNumArgs(registry, name), items);
}

}  // namespace kalk
