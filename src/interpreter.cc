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

#include "escape.h"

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
  // The whole stack, or three values and more: a table, bottom first.
  if (req->count == -1 || req->count >= 3) {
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

// Pushes the global `options`, read raw as its fields are: a script that
// makes an undefined global an error (as strict.lua does) need not define it.
int getOptions(lua_State* ls) {
  lua_pushliteral(ls, "options");
  lua_rawget(ls, LUA_GLOBALSINDEX);
  return 1;
}

// Pushes the text argument at `index` of `register`: a string as it is, a
// number in Lua's own text form (converted on a copy, so the argument keeps
// its type), anything else as the empty text.
void pushText(lua_State* ls, int index) {
  switch (lua_type(ls, index)) {
    case LUA_TSTRING: lua_pushvalue(ls, index); break;
    case LUA_TNUMBER:
      lua_pushvalue(ls, index);
      lua_tolstring(ls, -1, nullptr);
      break;
    default: lua_pushliteral(ls, ""); break;
  }
}

// The count of `register` from Lua's numeric conversion of its argument
// (numbers and numeric strings, anything else 0): truncated toward zero and
// held to the int64 range; NaN counts as 0.
std::int64_t countOf(lua_Number d) {
  if (std::isnan(d)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);  // the conversion truncates
}

// The text of the string at `index`, which stays on the stack and so alive.
std::string_view textAt(lua_State* ls, int index) {
  std::size_t len = 0;
  const char* s = lua_tolstring(ls, index, &len);
  return s != nullptr ? std::string_view(s, len) : std::string_view();
}

// `register`(name, count, help): appends {name, count, help} to the table
// of upvalue 1, which Interpreter::takeRequests copies into the registry
// once the call has returned. Lua only, no C++ object: any allocation here
// may raise Lua's memory error, a longjmp that would skip their destructors.
// One table for each call, so that a failure leaves no part of one behind.
// Raises no error of its own.
int register_(lua_State* ls) {
  lua_settop(ls, 3);
  lua_createtable(ls, 3, 0);
  pushText(ls, 1);
  lua_rawseti(ls, -2, 1);
  lua_pushnumber(ls, lua_tonumber(ls, 2));
  lua_rawseti(ls, -2, 2);
  pushText(ls, 3);
  lua_rawseti(ls, -2, 3);
  const auto next = static_cast<int>(lua_objlen(ls, lua_upvalueindex(1)) + 1);
  lua_rawseti(ls, lua_upvalueindex(1), next);
  *static_cast<bool*>(lua_touserdata(ls, lua_upvalueindex(2))) = true;
  lua_pushnil(ls);
  return 1;
}

// What the functions that set `register` and `setregister` are given: the
// setter of `setregister`, the flag that calls were noted since they were
// last taken, and the place for the reference to the table in which the
// function they set notes its calls.
struct Setup {
  const RegisterSetter* setter;
  bool* noted;
  int requests = LUA_NOREF;
};

// Pushes a new table for the calls of a function and the flag of calls
// noted, its last two upvalues, and keeps a reference to the table in
// setup->requests.
void pushRequests(lua_State* ls, Setup* setup) {
  lua_newtable(ls);
  lua_pushvalue(ls, -1);
  setup->requests = luaL_ref(ls, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(ls, setup->noted);
}

// Sets the global `register` for the Setup in the light userdata at 1;
// protected like callPrepare, for a script may have given the globals a
// __newindex.
int setRegister(lua_State* ls) {
  auto* setup = static_cast<Setup*>(lua_touserdata(ls, 1));
  pushRequests(ls, setup);
  lua_pushcclosure(ls, register_, 2);
  lua_setfield(ls, LUA_GLOBALSINDEX, "register");
  return 0;
}

// `setregister`(name, value): notes value as the one to set for name in the
// table of upvalue 2, for Interpreter::takeRequests, with nothing for undo
// to give back. Unlike `register` it raises errors, for it is new and a
// script may as well learn at start that a name or value is wrong.
int setRegisterValue(lua_State* ls) {
  const auto* setter = static_cast<const RegisterSetter*>(lua_touserdata(ls, lua_upvalueindex(1)));
  std::size_t len = 0;
  const char* name = lua_type(ls, 1) == LUA_TSTRING ? lua_tolstring(ls, 1, &len) : nullptr;
  if (name == nullptr || !setter->valid(std::string_view(name, len))) {
    return luaL_argerror(ls, 1, lua_pushfstring(ls, "a register name: %s", setter->rule));
  }
  const lua_Number value = luaL_checknumber(ls, 2);
  lua_settop(ls, 1);
  lua_pushnumber(ls, value);
  lua_rawset(ls, lua_upvalueindex(2));
  *static_cast<bool*>(lua_touserdata(ls, lua_upvalueindex(3))) = true;
  return 0;
}

// Sets the global `setregister` for the Setup in the light userdata at 1,
// unless the script has a global of that name of its own: that one is the
// script's, as it was before registers came. Raw access, so that a script's
// guard on undeclared globals neither sees nor refuses it.
int offerSetRegister(lua_State* ls) {
  auto* setup = static_cast<Setup*>(lua_touserdata(ls, 1));
  lua_pushliteral(ls, "setregister");
  lua_rawget(ls, LUA_GLOBALSINDEX);
  const bool taken = !lua_isnil(ls, -1);
  lua_pop(ls, 1);
  if (taken) return 0;
  lua_pushliteral(ls, "setregister");
  lua_pushlightuserdata(ls, const_cast<RegisterSetter*>(setup->setter));
  pushRequests(ls, setup);
  lua_pushcclosure(ls, setRegisterValue, 3);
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

Interpreter::Interpreter(FuncRegistry* registry, Sink out, bool debug_on, std::size_t memory_limit)
    : debug(debug_on),
      registry_(registry),
      out_(out),
      memory_{0, memory_limit},
      L_(lua_newstate(&Interpreter::allocate, &memory_)),
      handler_ref_(LUA_NOREF),
      prepare_ref_(LUA_NOREF),
      registered_ref_(LUA_NOREF),
      assigned_ref_(LUA_NOREF) {}

Interpreter::~Interpreter() {
  if (L_ != nullptr) lua_close(L_);
}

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

bool Interpreter::pcall(int nargs, int nresults, int handler, std::string* error) {
  if (lua_pcall(L_, nargs, nresults, handler) == 0) return true;
  *error = topText();
  lua_pop(L_, 1);
  return false;
}

bool Interpreter::call(int nargs, int nresults, std::string* error) {
  // The handler comes once the debug library is open; until then the only
  // error is Lua's memory error, which no handler sees anyway.
  if (handler_ref_ == LUA_NOREF) return pcall(nargs, nresults, 0, error);
  const int handler = lua_gettop(L_) - nargs;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, handler_ref_);
  lua_insert(L_, handler);
  const bool ok = pcall(nargs, nresults, handler, error);
  lua_remove(L_, handler);
  return ok;
}

bool Interpreter::callC(lua_CFunction f, void* ud, int nresults, std::string* error) {
  lua_pushcfunction(L_, f);
  lua_pushlightuserdata(L_, ud);
  return call(1, nresults, error);
}

bool Interpreter::openLibraries(std::string* error) {
  for (const Library& lib : kLibraries) {
    lua_pushcfunction(L_, lib.open);
    lua_pushstring(L_, lib.name);
    if (!call(1, 0, error)) return false;
    if (lib.open == luaopen_package) {
      if (!callC(dropRelativeSearchPaths, nullptr, 0, error)) return false;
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
  if (L_ == nullptr) {
    *error = "not enough memory for the Lua state";
    return false;
  }
  if (!openLibraries(error)) return false;

  if (!loadScript(L_, config, error)) return false;
  if (!call(0, 0, error)) return false;

  registry_->Clear();
  Setup registered{nullptr, &noted_};
  const bool set = callC(setRegister, &registered, 0, error);
  registered_ref_ = registered.requests;
  if (!set) return false;
  if (setter_.valid != nullptr && setter_.set) {
    Setup assigned{&setter_, &noted_};
    const bool offered = callC(offerSetRegister, &assigned, 0, error);
    assigned_ref_ = assigned.requests;
    if (!offered) return false;
  }
  if (!callC(getInit, nullptr, 1, error)) return false;
  if (lua_isnil(L_, -1)) {
    // A script may give only the options of the prompt, and no functions.
    lua_pop(L_, 1);
    if (!callC(getOptions, nullptr, 1, error)) return false;
    const bool options_only = lua_istable(L_, -1);
    lua_pop(L_, 1);
    if (options_only) {
      if (noted_ && !takeRequests()) {
        *error = "not enough memory";
        return false;
      }
      return true;
    }
    lua_pushnil(L_);
  }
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
  const bool ok = call(0, 0, error);
  if (noted_ && !takeRequests() && ok) {
    *error = "not enough memory";
    return false;
  }
  return ok;
}

bool Interpreter::Options(std::vector<ScriptOption>* options, std::string* error) {
  options->clear();
  if (L_ == nullptr || !callC(getOptions, nullptr, 1, error)) return false;
  if (lua_isnil(L_, -1)) {
    lua_pop(L_, 1);
    return true;
  }
  if (!lua_istable(L_, -1)) {
    *error = std::string("options is a ") + luaL_typename(L_, -1) + ", not a table";
    lua_pop(L_, 1);
    return false;
  }
  // lua_next is raw: no metamethod of the script's runs, and nothing here
  // raises an error, so C++ may allocate between the calls.
  lua_pushnil(L_);
  while (lua_next(L_, -2) != 0) {
    ScriptOption o;
    // A number key is not converted: lua_tolstring would change it in
    // place under lua_next.
    if (lua_type(L_, -2) == LUA_TSTRING) {
      std::size_t n = 0;
      const char* key = lua_tolstring(L_, -2, &n);
      o.name.assign(key, n);
    }
    switch (lua_type(L_, -1)) {
      case LUA_TBOOLEAN:
        o.kind = ScriptOption::kBoolean;
        o.boolean = lua_toboolean(L_, -1) != 0;
        break;
      case LUA_TNUMBER:
        o.kind = ScriptOption::kNumber;
        o.number = lua_tonumber(L_, -1);
        break;
      default: break;
    }
    o.type = luaL_typename(L_, -1);
    options->push_back(std::move(o));
    lua_pop(L_, 1);
  }
  lua_pop(L_, 1);
  std::sort(options->begin(), options->end(),
            [](const ScriptOption& a, const ScriptOption& b) { return a.name < b.name; });
  return true;
}

bool Interpreter::takeRequests() {
  const int base = lua_gettop(L_);
  try {
    // A request is cleared only once it is handed on; taken again after a
    // failure, it does what it did the first time.
    if (registered_ref_ != LUA_NOREF) {
      lua_rawgeti(L_, LUA_REGISTRYINDEX, registered_ref_);
      const int n = static_cast<int>(lua_objlen(L_, -1));
      for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L_, -1, i);
        lua_rawgeti(L_, -1, 1);
        lua_rawgeti(L_, -2, 2);
        lua_rawgeti(L_, -3, 3);
        registry_->Register(std::string(textAt(L_, -3)), countOf(lua_tonumber(L_, -2)),
                            std::string(textAt(L_, -1)));
        lua_pop(L_, 4);
      }
      // Clearing fields allocates nothing, so it needs no protection.
      for (int i = n; i >= 1; --i) {
        lua_pushnil(L_);
        lua_rawseti(L_, -2, i);
      }
      lua_pop(L_, 1);
    }
    if (assigned_ref_ != LUA_NOREF) {
      lua_rawgeti(L_, LUA_REGISTRYINDEX, assigned_ref_);
      lua_pushnil(L_);
      while (lua_next(L_, -2) != 0) {
        setter_.set(textAt(L_, -2), lua_tonumber(L_, -1));
        lua_pop(L_, 1);
        lua_pushvalue(L_, -1);
        lua_pushnil(L_);
        lua_rawset(L_, -4);
      }
      lua_pop(L_, 1);
    }
  } catch (const std::bad_alloc&) {
    lua_settop(L_, base);
    return false;
  }
  noted_ = false;
  return true;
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
  out_.Trace("lua", msg);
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
    std::string line = "calling lua func ";
    ::text::AppendShown(&line, name,
                        ::text::kQuotedMax);  // the script's name: in the one safe form
    line += msg;
    Debug(line);
  }
  CallResult result;
  result.ok = false;
  if (!CallableCount(count)) {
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
  // Checked here, for most calls note nothing.
  if (noted_ && !takeRequests() && result.ok) {
    result.ok = false;
    result.error = "not enough memory";
  }
  // An interrupt that came too late to stop this call must not stop the next.
  if (interrupting_.exchange(false))
    lua_sethook(L_, saved_hook_.fn, saved_hook_.mask, saved_hook_.count);
  return result;
}

void Interpreter::run(const CallRequest& req, CallResult* result) {
  // One handler below both calls: a script function may be called for every
  // line of the input.
  const int base = lua_gettop(L_);
  const int handler = base + 1;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, handler_ref_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, prepare_ref_);
  lua_pushlightuserdata(L_, const_cast<CallRequest*>(&req));
  // Then the function and its arguments.
  if (pcall(1, LUA_MULTRET, handler, &result->error) &&
      pcall(lua_gettop(L_) - handler - 1, 1, handler, &result->error)) {
    if (lua_type(L_, -1) != LUA_TNUMBER) {
      result->error = kNotFloat;
    } else {
      result->value = lua_tonumber(L_, -1);
      result->ok = true;
    }
  }
  lua_settop(L_, base);
}

}  // namespace kalk
