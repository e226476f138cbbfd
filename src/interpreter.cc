#include "interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include <lua.hpp>

#include "registers.h"

namespace kalk {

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
  map_.emplace(std::move(key),
               Entry{LuaFunction{std::move(name), std::move(help), numargs}, added});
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
  // In byte order: listings and completion must not follow the hash.
  std::sort(entries.begin(), entries.end(),
            [](const LuaFunction* a, const LuaFunction* b) { return a->name < b->name; });
  return entries;
}

// The generation keeps counting, so a line that started before the clear
// cannot mistake a later name for an old one.
void FuncRegistry::Clear() { map_.clear(); }

// ---------------------------------------------------------------------------
// The Lua state

// What callPrepare is asked to put on the stack.
struct CallRequest {
  std::string_view name;
  std::int64_t count;
  const std::vector<double>* items;
};

namespace {

constexpr const char kNotFloat[] = "function did not return a float64";
constexpr const char kInterrupted[] = "interrupted";

// Set by Interrupt. Once it has fired it stays on count events only, so a
// script that catches the error with pcall is stopped again at its next
// instruction, while the message handler (C code) still runs.
void stopHook(lua_State* ls, lua_Debug*) {
  lua_sethook(ls, stopHook, LUA_MASKCOUNT, 1);
  lua_pushstring(ls, kInterrupted);
  lua_error(ls);
}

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
// else empty. The copy stays on the Lua stack, which keeps the text alive.
std::string_view textArg(lua_State* ls, int index) {
  std::size_t len = 0;
  const char* s = nullptr;
  switch (lua_type(ls, index)) {
    case LUA_TSTRING: s = lua_tolstring(ls, index, &len); break;
    case LUA_TNUMBER:
      lua_pushvalue(ls, index);
      s = lua_tolstring(ls, -1, &len);
      break;
    default: break;
  }
  return s != nullptr ? std::string_view(s, len) : std::string_view();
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

// `register`(name, count, help). Raises no error of its own. A Lua error
// is a longjmp, which would skip the destructors of C++ objects: every Lua
// call that can raise one (converting a number to text allocates) comes
// before the first of them, and a failed C++ allocation is passed on as
// Lua's memory error once they are gone, as Lua cannot catch an exception.
int register_(lua_State* ls) {
  auto* registry = static_cast<FuncRegistry*>(lua_touserdata(ls, lua_upvalueindex(1)));
  lua_settop(ls, 3);
  const std::string_view name = textArg(ls, 1);
  const std::int64_t count = countArg(ls, 2);
  const std::string_view help = textArg(ls, 3);
  bool out_of_memory = false;
  try {
    registry->Register(std::string(name), count, std::string(help));
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) return luaL_error(ls, "not enough memory");
  lua_pushnil(ls);
  return 1;
}

// Sets the global `register` for the registry in the light userdata at 1;
// protected like callPrepare, for a script may have given the globals a
// __newindex.
int setRegister(lua_State* ls) {
  lua_pushvalue(ls, 1);
  lua_pushcclosure(ls, register_, 1);
  lua_setfield(ls, LUA_GLOBALSINDEX, "register");
  return 0;
}

// `setregister`(name, value): sets the calculator's register `name`, as
// "=name" would but with nothing for undo to give back. Unlike `register`
// it raises errors, for it is new and a script may as well learn at start
// that a name or value is wrong.
int setRegisterValue(lua_State* ls) {
  auto* registers = static_cast<Registers*>(lua_touserdata(ls, lua_upvalueindex(1)));
  std::size_t len = 0;
  const char* name = lua_type(ls, 1) == LUA_TSTRING ? lua_tolstring(ls, 1, &len) : nullptr;
  if (name == nullptr || !Registers::ValidName(std::string_view(name, len))) {
    return luaL_argerror(ls, 1, "a register name: a letter, then letters, digits or _");
  }
  const lua_Number value = luaL_checknumber(ls, 2);
  bool out_of_memory = false;
  try {
    registers->Set(std::string_view(name, len), value);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) return luaL_error(ls, "not enough memory");
  return 0;
}

// Sets the global `setregister` for the registers in the light userdata at
// 1, unless the script has a global of that name of its own: that one is
// the script's, as it was before registers came. Raw access, so that a
// script's guard on undeclared globals neither sees nor refuses it.
int offerSetRegister(lua_State* ls) {
  lua_pushliteral(ls, "setregister");
  lua_rawget(ls, LUA_GLOBALSINDEX);
  const bool taken = !lua_isnil(ls, -1);
  lua_pop(ls, 1);
  if (taken) return 0;
  lua_pushliteral(ls, "setregister");
  lua_pushvalue(ls, 1);
  lua_pushcclosure(ls, setRegisterValue, 1);
  lua_rawset(ls, LUA_GLOBALSINDEX);
  return 0;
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
// made it from theirs. Runs protected, so the kept entries are gathered in a
// Lua buffer: a longjmp out of a memory error would leak a std::string.
int dropRelativeSearchPaths(lua_State* ls) {
  constexpr struct {
    const char* field;
    const char* env;
  } kPaths[] = {{"path", "LUA_PATH"}, {"cpath", "LUA_CPATH"}};
  lua_getfield(ls, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
  for (const auto& p : kPaths) {
    if (std::getenv(p.env) != nullptr) continue;
    lua_getfield(ls, -1, p.field);
    std::size_t size = 0;
    const char* text = lua_tolstring(ls, -1, &size);
    luaL_Buffer kept;
    luaL_buffinit(ls, &kept);
    bool first = true;
    for (std::string_view rest(text != nullptr ? text : "", size); !rest.empty();) {
      std::string_view entry = rest.substr(0, rest.find(';'));
      rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
      if (!entry.starts_with('/')) continue;
      if (!first) luaL_addchar(&kept, ';');
      luaL_addlstring(&kept, entry.data(), entry.size());
      first = false;
    }
    luaL_pushresult(&kept);
    lua_setfield(ls, -3, p.field);
    lua_pop(ls, 1);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The interpreter

Interpreter::Interpreter(FuncRegistry* registry, std::FILE* out, bool debug_on,
                         std::size_t memory_limit)
    : debug(debug_on),
      registry_(registry),
      out_(out),
      memory_{0, memory_limit},
      L_(lua_newstate(&Interpreter::allocate, &memory_)),
      handler_ref_(LUA_NOREF),
      prepare_ref_(LUA_NOREF) {
  if (L_ == nullptr) throw std::bad_alloc();
}

Interpreter::~Interpreter() { lua_close(L_); }

// Lua's allocator: counts the state's bytes and refuses growth beyond the
// limit. Shrinking never fails, as Lua expects.
void* Interpreter::allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
  auto* memory = static_cast<Memory*>(ud);
  if (new_size == 0) {
    std::free(block);
    memory->used -= old_size;
    return nullptr;
  }
  if (new_size > old_size && memory->limit != kUnlimited &&
      new_size - old_size > memory->limit - memory->used) {
    return nullptr;
  }
  void* grown = std::realloc(block, new_size);
  if (grown == nullptr) return nullptr;
  memory->used = memory->used - old_size + new_size;
  return grown;
}

std::string Interpreter::topText() const {
  std::size_t len = 0;
  const char* s = lua_tolstring(L_, -1, &len);
  if (s == nullptr) return "(error object is not a string)";
  return std::string(s, len);
}

// Calls the C function `f` with `ud` through a protected call with the
// message handler. On success the results stay on the stack; on failure
// the stack is back at `base` and *error holds the text.
bool Interpreter::protectedCall(lua_CFunction f, void* ud, int nresults, std::string* error) {
  const int base = lua_gettop(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, handler_ref_);
  lua_pushcfunction(L_, f);
  lua_pushlightuserdata(L_, ud);
  if (lua_pcall(L_, 1, nresults, base + 1) != 0) {
    *error = topText();
    lua_settop(L_, base);
    return false;
  }
  lua_remove(L_, base + 1);
  return true;
}

// Calls the function below its `nargs` arguments at the top, keeping
// `nresults`. On failure nothing of the call is left on the stack.
bool Interpreter::callFunction(int nargs, int nresults, std::string* error) {
  const int func = lua_gettop(L_) - nargs;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, handler_ref_);
  lua_insert(L_, func);
  if (lua_pcall(L_, nargs, nresults, func) != 0) {
    *error = topText();
    lua_settop(L_, func - 1);
    return false;
  }
  lua_remove(L_, func);
  return true;
}

bool Interpreter::openLibraries(std::string* error) {
  for (const Library& lib : kLibraries) {
    lua_pushcfunction(L_, lib.open);
    lua_pushstring(L_, lib.name);
    if (lua_pcall(L_, 1, 0, 0) != 0) {
      *error = topText();
      lua_pop(L_, 1);
      return false;
    }
    if (lib.open == luaopen_package) {
      lua_pushcfunction(L_, dropRelativeSearchPaths);
      if (lua_pcall(L_, 0, 0, 0) != 0) {
        *error = topText();
        lua_pop(L_, 1);
        return false;
      }
    } else if (lib.open == luaopen_base) {
      // The base library brings the coroutine library along; drop it from
      // the globals and from package.loaded, where require would find it.
      lua_pushnil(L_);
      lua_setfield(L_, LUA_GLOBALSINDEX, LUA_COLIBNAME);
      lua_getfield(L_, LUA_REGISTRYINDEX, "_LOADED");
      if (lua_istable(L_, -1)) {
        lua_pushnil(L_);
        lua_setfield(L_, -2, LUA_COLIBNAME);
      }
      lua_pop(L_, 1);
    } else if (lib.open == luaopen_debug) {
      // Taken now, before any script can replace debug or debug.traceback.
      lua_getfield(L_, LUA_GLOBALSINDEX, LUA_DBLIBNAME);
      lua_getfield(L_, -1, "traceback");
      lua_pushcclosure(L_, messageHandler, 1);
      handler_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
      lua_pop(L_, 1);
    }
  }
  lua_pushcfunction(L_, callPrepare);
  prepare_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  return true;
}

namespace {

// What a path that is no regular file is, for the message that refuses it.
const char* fileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// lua_Reader over a file descriptor, as luaL_loadfile reads a FILE: a first
// line that starts with '#' (a "#!" line) is skipped, its line feed kept so
// that line numbers stay right.
struct ScriptReader {
  int fd = -1;
  int error = 0;
  bool first = true;
  char buf[8192];
};

// Fills the reader's buffer; false at the end of the file or on an error.
bool fill(ScriptReader* r, std::size_t* len) {
  ssize_t n;
  do {
    n = read(r->fd, r->buf, sizeof r->buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0) r->error = errno;
  *len = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n > 0;
}

const char* readScriptChunk(lua_State*, void* data, std::size_t* size) {
  auto* r = static_cast<ScriptReader*>(data);
  *size = 0;
  std::size_t len;
  if (!fill(r, &len)) return nullptr;
  const char* start = r->buf;
  if (r->first) {
    r->first = false;
    if (r->buf[0] == '#') {
      // On to the line feed of the first line, which may span reads.
      const char* feed;
      while ((feed = static_cast<const char*>(std::memchr(r->buf, '\n', len))) == nullptr) {
        if (!fill(r, &len)) return nullptr;
      }
      len -= static_cast<std::size_t>(feed - r->buf);
      start = feed;
    }
  }
  *size = len;
  return start;
}

// Compiles the configuration script onto the stack. It must be a regular
// file: opening a FIFO would wait for a writer, and a device would be read
// without end, on every run. Opened without blocking, so the check comes
// before any wait. The messages take the forms of luaL_loadfile's.
bool loadScript(lua_State* L, const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  const bool status_read = fstat(fd, &st) == 0;
  if (!status_read || !S_ISREG(st.st_mode)) {
    *error = "cannot read " + path + ": ";
    if (!status_read) {
      *error += std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
      *error += std::strerror(EISDIR);
    } else {
      *error += fileKind(st.st_mode);
      *error += ", not a regular file";
    }
    close(fd);
    return false;
  }
  ScriptReader reader;
  reader.fd = fd;
  const std::string chunkname = "@" + path;
  const int status = lua_load(L, readScriptChunk, &reader, chunkname.c_str());
  close(fd);
  if (reader.error != 0) {
    if (status != 0) lua_pop(L, 1);
    *error = "cannot read " + path + ": " + std::strerror(reader.error);
    return false;
  }
  if (status != 0) {
    const char* text = lua_tostring(L, -1);
    *error = text != nullptr ? text : "the script cannot be loaded";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace

bool Interpreter::Load(const std::string& config, std::string* error) {
  if (!openLibraries(error)) return false;

  if (!loadScript(L_, config, error)) return false;
  if (!callFunction(0, 0, error)) return false;

  registry_->Clear();
  if (!protectedCall(setRegister, registry_, 0, error)) return false;
  if (registers_ != nullptr && !protectedCall(offerSetRegister, registers_, 0, error)) return false;
  if (!protectedCall(getInit, nullptr, 1, error)) return false;
  if (!callable(-1)) {
    // Lua would only say "attempt to call a nil value", naming neither the
    // file nor the function.
    *error = config + (lua_isnil(L_, -1) ? ": the script defines no function init, which kalk "
                                           "calls to register the script's functions"
                                         : ": init is a " + std::string(luaL_typename(L_, -1)) +
                                               ", not a function");
    lua_pop(L_, 1);
    return false;
  }
  return callFunction(0, 0, error);
}

bool Interpreter::callable(int index) {
  if (lua_isfunction(L_, index)) return true;
  // A table or userdata with a __call metamethod is called like a function.
  if (luaL_getmetafield(L_, index, "__call") == 0) return false;
  lua_pop(L_, 1);
  return true;
}

void Interpreter::Debug(std::string_view msg) const {
  if (!debug) return;
  std::fprintf(out_, "DEBUG(lua): %.*s\n", static_cast<int>(msg.size()), msg.data());
}

// Only a lock-free flag may be read in a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);

void Interpreter::Interrupt() {
  if (!running_.load() || interrupting_.exchange(true)) return;
  // The script's own hook (debug.sethook) comes back when the call ends.
  saved_hook_.fn = lua_gethook(L_);
  saved_hook_.mask = lua_gethookmask(L_);
  saved_hook_.count = lua_gethookcount(L_);
  lua_sethook(L_, stopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

CallResult Interpreter::Call(std::string_view name, std::int64_t count,
                             const std::vector<double>& items) {
  if (debug) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "() with %" PRId64 " args", count);
    std::string text = "calling lua func ";
    text.append(name);
    text += msg;
    Debug(text);
  }
  CallResult result;
  result.ok = false;
  if (count != -1 && count != 1 && count != 2) {
    result.error = kBadCount;
    return result;
  }
  if (handler_ref_ == LUA_NOREF) {
    result.error = "no Lua state";
    return result;
  }

  // From building the arguments to the result, with no gap between them.
  running_.store(true);
  run(CallRequest{name, count, &items}, &result);
  running_.store(false);
  // An interrupt that came too late to stop this call must not stop the next.
  if (interrupting_.exchange(false))
    lua_sethook(L_, saved_hook_.fn, saved_hook_.mask, saved_hook_.count);
  return result;
}

void Interpreter::run(const CallRequest& req, CallResult* result) {
  const int base = lua_gettop(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, handler_ref_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, prepare_ref_);
  lua_pushlightuserdata(L_, const_cast<CallRequest*>(&req));
  if (lua_pcall(L_, 1, LUA_MULTRET, base + 1) != 0) {
    result->error = topText();
    lua_settop(L_, base);
    return;
  }
  // handler, function, arguments
  const int nargs = lua_gettop(L_) - base - 2;
  if (lua_pcall(L_, nargs, 1, base + 1) != 0) {
    result->error = topText();
  } else if (lua_type(L_, -1) != LUA_TNUMBER) {
    result->error = kNotFloat;
  } else {
    result->value = lua_tonumber(L_, -1);
    result->ok = true;
  }
  lua_settop(L_, base);
}

}  // namespace kalk
