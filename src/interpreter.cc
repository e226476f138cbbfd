#include "interpreter.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string_view>

#include <lua.hpp>

namespace kalk {

FuncRegistry LuaFuncs;

// ---------------------------------------------------------------------------
// Registry

void FuncRegistry::Register(std::string name, std::int64_t numargs, std::string help) {
  auto it = map_.find(name);
  if (it != map_.end()) {
    // A replaced entry keeps its first generation: the name was already known.
    it->second.func.numargs = numargs;
    it->second.func.help = std::move(help);
    return;
  }
  const std::uint64_t added = generation_++;
  std::string key = name;
  map_.emplace(std::move(key), Entry{LuaFunction{std::move(name), std::move(help), numargs}, added});
}

const LuaFunction* FuncRegistry::Find(std::string_view name, std::uint64_t before) const {
  auto it = map_.find(name);
  if (it == map_.end() || it->second.added >= before) return nullptr;
  return &it->second.func;
}

std::vector<const LuaFunction*> FuncRegistry::Entries() const {
  std::vector<const LuaFunction*> entries;
  entries.reserve(map_.size());
  for (const auto& [name, entry] : map_) entries.push_back(&entry.func);
  return entries;
}

// The generation keeps counting, so a line that started before the clear
// cannot mistake a later name for an old one.
void FuncRegistry::Clear() { map_.clear(); }

// ---------------------------------------------------------------------------
// The Lua state

namespace {

lua_State* L = nullptr;
// Registry references to the message handler and to callPrepare, fixed at
// set-up so that scripts cannot take them away.
int handler_ref = LUA_NOREF;
int prepare_ref = LUA_NOREF;

constexpr const char kNotFloat[] = "function did not return a float64";
constexpr const char kBadCount[] = "invalid number of argument requested";

// Message handler of every protected call: debug.traceback (upvalue 1) with
// the error turned into text first, since traceback leaves a non-string
// error object alone and there would be nothing to print.
int messageHandler(lua_State* ls) {
  if (!lua_isstring(ls, 1)) {
    if (!(luaL_callmeta(ls, 1, "__tostring") && lua_isstring(ls, -1))) {
      lua_pushfstring(ls, "(error object is a %s value)", luaL_typename(ls, 1));
    }
    lua_replace(ls, 1);
  }
  lua_pushvalue(ls, lua_upvalueindex(1));
  lua_pushvalue(ls, 1);
  lua_pushinteger(ls, 2);  // level 1 would be this handler
  lua_call(ls, 2, 1);
  return 1;
}

// What callPrepare is asked to put on the stack.
struct CallRequest {
  std::string_view name;
  std::int64_t count;
  const std::vector<double>* items;
};

// Pushes the global named in the request and its arguments. Runs protected,
// since reading a global may run a metamethod of the script's and building
// the table allocates.
int callPrepare(lua_State* ls) {
  const auto* req = static_cast<const CallRequest*>(lua_touserdata(ls, 1));
  lua_settop(ls, 0);
  lua_pushlstring(ls, req->name.data(), req->name.size());
  lua_gettable(ls, LUA_GLOBALSINDEX);
  const std::vector<double>& items = *req->items;
  auto item = [&items](std::size_t i) { return i < items.size() ? items[i] : 0.0; };
  if (req->count == -1) {
    if (items.size() >= static_cast<std::size_t>(INT_MAX)) return luaL_error(ls, "too many values");
    lua_createtable(ls, static_cast<int>(items.size()), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      lua_pushnumber(ls, items[i]);
      lua_rawseti(ls, -2, static_cast<int>(i + 1));
    }
  } else if (req->count == 1) {
    lua_pushnumber(ls, item(0));
  } else {
    lua_pushnumber(ls, item(0));
    lua_pushnumber(ls, item(1));
  }
  return lua_gettop(ls);
}

// Pushes the global `init`.
int getInit(lua_State* ls) {
  lua_getfield(ls, LUA_GLOBALSINDEX, "init");
  return 1;
}

// Text argument of `register`: strings as they are, numbers in Lua's own
// text form (converted on a copy, so the argument keeps its type), anything
// else empty.
std::string textArg(lua_State* ls, int index) {
  std::size_t len = 0;
  const char* s = nullptr;
  switch (lua_type(ls, index)) {
    case LUA_TSTRING:
      s = lua_tolstring(ls, index, &len);
      return std::string(s, len);
    case LUA_TNUMBER: {
      lua_pushvalue(ls, index);
      s = lua_tolstring(ls, -1, &len);
      std::string text(s, len);
      lua_pop(ls, 1);
      return text;
    }
    default:
      return std::string();
  }
}

// Count argument of `register`: Lua's numeric conversion (numbers and
// numeric strings, anything else 0), truncated toward zero and held to the
// int64 range; NaN counts as 0.
std::int64_t countArg(lua_State* ls, int index) {
  const double d = lua_tonumber(ls, index);
  if (std::isnan(d)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);  // the conversion truncates
}

// `register`(name, count, help). Raises no error of its own; a failed
// allocation is passed on as Lua's memory error rather than as a C++
// exception, which Lua's protected calls cannot read.
int register_(lua_State* ls) {
  bool out_of_memory = false;
  try {
    std::string name = textArg(ls, 1);
    const std::int64_t count = countArg(ls, 2);
    std::string help = textArg(ls, 3);
    LuaFuncs.Register(std::move(name), count, std::move(help));
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) return luaL_error(ls, "not enough memory");
  lua_pushnil(ls);
  return 1;
}

// Sets the global `register`; protected like callPrepare, for a script may
// have given the globals a __newindex.
int setRegister(lua_State* ls) {
  lua_pushcfunction(ls, register_);
  lua_setfield(ls, LUA_GLOBALSINDEX, "register");
  return 0;
}

std::string topText() {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  if (s == nullptr) return "(error object is not a string)";
  return std::string(s, len);
}

// Calls the C function `f` with `ud` through a protected call with the
// message handler. On success the results stay on the stack; on failure
// the stack is back at `base` and *error holds the text.
bool protectedCall(lua_CFunction f, void* ud, int nresults, std::string* error) {
  const int base = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  lua_pushcfunction(L, f);
  lua_pushlightuserdata(L, ud);
  if (lua_pcall(L, 1, nresults, base + 1) != 0) {
    *error = topText();
    lua_settop(L, base);
    return false;
  }
  lua_remove(L, base + 1);
  return true;
}

// Calls the function below its `nargs` arguments at the top, keeping
// `nresults`. On failure nothing of the call is left on the stack.
bool callFunction(int nargs, int nresults, std::string* error) {
  const int func = lua_gettop(L) - nargs;
  lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  lua_insert(L, func);
  if (lua_pcall(L, nargs, nresults, func) != 0) {
    *error = topText();
    lua_settop(L, func - 1);
    return false;
  }
  lua_remove(L, func);
  return true;
}

struct Library {
  lua_CFunction open;
  const char* name;
};

// Exactly these, in this order; scripts get no string, io or os library.
constexpr Library kLibraries[] = {
    {luaopen_package, LUA_LOADLIBNAME}, {luaopen_base, ""},
    {luaopen_table, LUA_TABLIBNAME},    {luaopen_debug, LUA_DBLIBNAME},
    {luaopen_math, LUA_MATHLIBNAME},
};

// Lua's default search paths begin with the current directory, so that a
// `require` in the configuration script would run whatever file of that name
// lies where kalk was started. Without LUA_PATH or LUA_CPATH of the user's
// own, only the absolute entries stay; a path the user set is left as Lua
// made it from theirs.
void dropRelativeSearchPaths() {
  constexpr struct {
    const char* field;
    const char* env;
  } kPaths[] = {{"path", "LUA_PATH"}, {"cpath", "LUA_CPATH"}};
  lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
  for (const auto& p : kPaths) {
    if (std::getenv(p.env) != nullptr) continue;
    lua_getfield(L, -1, p.field);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    std::string kept;
    for (std::string_view rest(text != nullptr ? text : "", size); !rest.empty();) {
      std::string_view entry = rest.substr(0, rest.find(';'));
      rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
      if (!entry.starts_with('/')) continue;
      if (!kept.empty()) kept += ';';
      kept += entry;
    }
    lua_pop(L, 1);
    lua_pushlstring(L, kept.data(), kept.size());
    lua_setfield(L, -2, p.field);
  }
  lua_pop(L, 1);
}

bool openLibraries(std::string* error) {
  for (const Library& lib : kLibraries) {
    lua_pushcfunction(L, lib.open);
    lua_pushstring(L, lib.name);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      *error = topText();
      lua_pop(L, 1);
      return false;
    }
    if (lib.open == luaopen_package) {
      dropRelativeSearchPaths();
    } else if (lib.open == luaopen_base) {
      // The base library brings the coroutine library along; drop it from
      // the globals and from package.loaded, where require would find it.
      lua_pushnil(L);
      lua_setfield(L, LUA_GLOBALSINDEX, LUA_COLIBNAME);
      lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
      if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, LUA_COLIBNAME);
      }
      lua_pop(L, 1);
    } else if (lib.open == luaopen_debug) {
      // Taken now, before any script can replace debug or debug.traceback.
      lua_getfield(L, LUA_GLOBALSINDEX, LUA_DBLIBNAME);
      lua_getfield(L, -1, "traceback");
      lua_pushcclosure(L, messageHandler, 1);
      handler_ref = luaL_ref(L, LUA_REGISTRYINDEX);
      lua_pop(L, 1);
    }
  }
  lua_pushcfunction(L, callPrepare);
  prepare_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return true;
}

}  // namespace

void NewLuaState() {
  CloseLua();
  L = luaL_newstate();
}

void CloseLua() {
  if (L == nullptr) return;
  lua_close(L);
  L = nullptr;
  handler_ref = LUA_NOREF;
  prepare_ref = LUA_NOREF;
}

int LuaStackTop() { return L == nullptr ? 0 : lua_gettop(L); }

std::unique_ptr<Interpreter> InitLua(const std::string& config, bool debug, std::FILE* out,
                                     std::string* error) {
  if (L == nullptr) NewLuaState();
  if (!openLibraries(error)) return nullptr;

  if (luaL_loadfile(L, config.c_str()) != 0) {
    *error = topText();
    lua_pop(L, 1);
    return nullptr;
  }
  if (!callFunction(0, 0, error)) return nullptr;

  LuaFuncs.Clear();
  if (!protectedCall(setRegister, nullptr, 0, error)) return nullptr;
  if (!protectedCall(getInit, nullptr, 1, error)) return nullptr;
  if (!callFunction(0, 0, error)) return nullptr;
  return std::make_unique<Interpreter>(debug, out);
}

// ---------------------------------------------------------------------------
// The handle

Interpreter::Interpreter(bool debug_on, std::FILE* out) : debug(debug_on), out_(out) {}

std::int64_t Interpreter::FuncNumArgs(std::string_view name) const {
  const LuaFunction* f = LuaFuncs.Find(name, std::numeric_limits<std::uint64_t>::max());
  return f == nullptr ? 0 : f->numargs;
}

void Interpreter::Debug(std::string_view msg) const {
  if (!debug) return;
  std::fprintf(out_, "DEBUG(lua): %.*s\n", static_cast<int>(msg.size()), msg.data());
}

CallResult Interpreter::CallLuaFunc(std::string_view funcname, const std::vector<double>& items) {
  const std::int64_t count = FuncNumArgs(funcname);
  if (debug) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "() with %" PRId64 " args", count);
    std::string text = "calling lua func ";
    text.append(funcname);
    text += msg;
    Debug(text);
  }
  CallResult result;
  result.ok = false;
  if (count != -1 && count != 1 && count != 2) {
    result.error = kBadCount;
    return result;
  }
  if (L == nullptr || handler_ref == LUA_NOREF) {
    result.error = "no Lua state";
    return result;
  }

  const int base = lua_gettop(L);
  CallRequest req{funcname, count, &items};
  lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, prepare_ref);
  lua_pushlightuserdata(L, &req);
  if (lua_pcall(L, 1, LUA_MULTRET, base + 1) != 0) {
    result.error = topText();
    lua_settop(L, base);
    return result;
  }
  // handler, function, arguments
  const int nargs = lua_gettop(L) - base - 2;
  if (lua_pcall(L, nargs, 1, base + 1) != 0) {
    result.error = topText();
  } else if (lua_type(L, -1) != LUA_TNUMBER) {
    result.error = kNotFloat;
  } else {
    result.value = lua_tonumber(L, -1);
    result.ok = true;
  }
  lua_settop(L, base);
  return result;
}

}  // namespace kalk
