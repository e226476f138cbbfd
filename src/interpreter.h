// The Lua side of kalk: the one interpreter state, the configuration script,
// the registry of script functions and the calls into them.
// Main thread only; the line editor reads the registry's names while a read
// is pending, when nothing changes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalk {

/// One registered script function.
struct LuaFunction {
  std::string name;
  std::string help;
  std::int64_t numargs = 0;  ///< -1: whole stack as a table; 1 or 2 values
};

/// Name -> LuaFunction. Entries are only added or replaced, never removed.
/// Each name remembers the generation in which it first appeared, so that a
/// line can ignore names registered while it is being evaluated.
class FuncRegistry {
 public:
  void Register(std::string name, std::int64_t numargs, std::string help);
  /// The entry for `name` if it was registered before generation `before`.
  const LuaFunction* Find(std::string_view name, std::uint64_t before) const;
  /// Bumped by every registration of a new name.
  std::uint64_t generation() const { return generation_; }
  bool empty() const { return map_.empty(); }
  std::vector<const LuaFunction*> Entries() const;
  void Clear();

 private:
  struct Entry {
    LuaFunction func;
    std::uint64_t added;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> map_;
  std::uint64_t generation_ = 0;
};

/// The process-wide registry of script functions.
extern FuncRegistry LuaFuncs;

/// The outcome of CallLuaFunc: a value, or the error text to print.
struct CallResult {
  double value = 0;
  bool ok = true;
  std::string error;
};

/// The handle through which the calculator calls script functions.
class Interpreter {
 public:
  Interpreter(bool debug, std::FILE* out);
  /// numargs of the registered function, 0 when the name is not registered.
  std::int64_t FuncNumArgs(std::string_view name) const;
  /// Prints "DEBUG(lua): <msg>" when started with the debug option.
  void Debug(std::string_view msg) const;
  /// Calls the Lua global `funcname` with `items` shaped by its count.
  CallResult CallLuaFunc(std::string_view funcname, const std::vector<double>& items);

  bool debug;

 private:
  std::FILE* out_;
};

/// Creates the one Lua state with no library opened. Call once at start-up.
void NewLuaState();
/// Opens the five libraries, runs the script at `config`, registers
/// `register` and runs `init`. On failure returns null and sets *error to the
/// interpreter's text (with its traceback where there is one).
std::unique_ptr<Interpreter> InitLua(const std::string& config, bool debug,
                                     std::FILE* out, std::string* error);
/// Closes the Lua state; safe when none exists.
void CloseLua();
/// The number of values on the Lua state's stack, 0 without a state. For tests.
int LuaStackTop();

}  // namespace kalk
