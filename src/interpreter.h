// The Lua side of kalk: the interpreter state, the configuration script,
// the registry of script functions and the calls into them. It knows nothing
// of the calculator: what a script asks of it reaches the caller through the
// registry and a callback.
// Main thread only, but for Interrupt; the line editor reads the registry's
// names while a read is pending, when nothing changes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "output.h"

struct lua_State;
struct lua_Debug;

namespace kalk {

struct CallRequest;

/// One registered script function.
struct LuaFunction {
  std::string name;
  std::string help;
  /// -1: the whole stack as a table; 1 or 2 values; 3 to kMaxListArgs
  /// values as a table, bottom first.
  std::int64_t numargs = 0;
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

/// The outcome of a call: a value, or the error text to print.
struct CallResult {
  double value = 0;
  bool ok = true;
  std::string error;
};

/// The most values a script function takes as a list.
inline constexpr std::int64_t kMaxListArgs = 64;

/// Whether a function of `count` values can be called: -1 (the whole
/// stack), or 1 to kMaxListArgs.
inline bool CallableCount(std::int64_t count) {
  return count == -1 || (count >= 1 && count <= kMaxListArgs);
}

/// What a call of a function with any other count gives.
inline constexpr char kBadCount[] = "invalid number of argument requested";

/// One field of the script's global table `options`, as the script gave it.
struct ScriptOption {
  std::string name;  ///< the key; empty for a key that is no string
  enum Kind : std::uint8_t { kBoolean, kNumber, kOther } kind = kOther;
  bool boolean = false;
  double number = 0;
  std::string type;  ///< the value's Lua type, for a message
};

/// What the Lua function `setregister`(name, value) sets: named values of
/// the caller's.
struct RegisterSetter {
  /// Whether `name` may be set. Asked during the script's call, so it must
  /// neither allocate nor throw; a name it refuses raises an error that
  /// gives `rule`.
  bool (*valid)(std::string_view name) = nullptr;
  const char* rule = "";
  /// Sets one, once the script's call that asked has returned: each name
  /// set during the call, with the last value it was given.
  std::function<void(std::string_view name, double value)> set;
};

/// The Lua state of the script functions and the calls into it. It registers
/// names into the registry it is given, which must outlive it.
class Interpreter {
 public:
  /// No limit on the memory of the Lua state.
  static constexpr std::size_t kUnlimited = 0;

  /// Creates the Lua state with no library opened; the state's allocations
  /// beyond `memory_limit` bytes fail as Lua's memory error. Without memory
  /// for the state itself, Load says so. The debug trace goes to `out`.
  Interpreter(FuncRegistry* registry, Sink out, bool debug = false,
              std::size_t memory_limit = kUnlimited);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// What the Lua function `setregister` sets; without a setter (the
  /// default) scripts get no such function. Before Load.
  void SetRegisterSetter(RegisterSetter setter) { setter_ = std::move(setter); }

  /// Opens the five libraries, runs the script at `config`, sets `register`
  /// (and `setregister`) and runs `init`. On failure returns false and sets
  /// *error to the interpreter's text (with its traceback where there is
  /// one). Once only.
  bool Load(const std::string& config, std::string* error);

  /// The fields of the global table `options` after Load, sorted by name
  /// (none when the script sets no such global). The global and its fields
  /// are read raw: no metamethod of the script's runs. False with *error when
  /// `options` is no table, or reading it fails.
  bool Options(std::vector<ScriptOption>* options, std::string* error);

  /// Calls the Lua global named `name` with `items` shaped by `count`, the
  /// registered count of the name.
  CallResult Call(std::string_view name, std::int64_t count, const std::vector<double>& items);

  /// Stops the running call, if any, with the error "interrupted"; a call
  /// that starts later is not affected. Async-signal-safe.
  void Interrupt();

  /// Prints "DEBUG(lua): <msg>" when started with the debug option.
  void Debug(std::string_view msg) const;

  bool debug;

 private:
  friend struct InterpreterProbe;  // the tests look at the Lua stack and the memory in use

  struct Memory {
    std::size_t used = 0;
    std::size_t limit = kUnlimited;
  };
  static void* allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size);
  bool openLibraries(std::string* error);
  /// The one protected call into Lua: calls the function below its `nargs`
  /// arguments at the top of the stack, with the message handler at stack
  /// index `handler` (0: none), and keeps `nresults` results (LUA_MULTRET:
  /// all). On failure nothing of the call is left on the stack and *error
  /// holds the text.
  bool pcall(int nargs, int nresults, int handler, std::string* error);
  /// `pcall` with the message handler, once there is one, pushed for the call.
  bool call(int nargs, int nresults, std::string* error);
  /// `call` of the C function `f`, given `ud` as a light userdata.
  bool callC(int (*f)(lua_State*), void* ud, int nresults, std::string* error);
  /// Hands on what the script asked for since the last time: the functions
  /// it registered and the registers it set, which the Lua side only notes
  /// down (and flag in noted_), since a Lua error there would skip C++
  /// destructors. False when there is no memory for them.
  bool takeRequests();
  /// Whether the value at `index` can be called: a function, or a value
  /// with a __call metamethod.
  bool callable(int index);
  /// The protected calls of Call: the arguments, then the function.
  void run(const CallRequest& req, CallResult* result);
  std::string topText() const;

  FuncRegistry* registry_;
  RegisterSetter setter_;
  Sink out_;
  Memory memory_;
  lua_State* L_;  ///< null when there was no memory for it
  // Registry references to the message handler, to the argument builder and
  // to the tables in which `register` and `setregister` note their calls,
  // fixed at set-up so that scripts cannot take them away.
  int handler_ref_;
  int prepare_ref_;
  int registered_ref_;
  int assigned_ref_;
  bool noted_ = false;  ///< whether `register` or `setregister` noted calls not yet taken
  /// Set while a call may be interrupted; read by the signal handler,
  /// which may run on another thread. Lock-free.
  std::atomic<bool> running_{false};
  /// Set by Interrupt once per call, with the hook it replaced.
  std::atomic<bool> interrupting_{false};
  struct SavedHook {
    void (*fn)(lua_State*, lua_Debug*) = nullptr;
    int mask = 0;
    int count = 0;
  } saved_hook_;
};

}  // namespace kalk
