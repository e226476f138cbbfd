/*
 * Tests the registry of script functions, then the Lua interpreter that fills it and calls them.
 * The fixture writes a script into a temporary directory and loads it with a fresh interpreter;
 * the script's init registers names in the fixture's registry, and calls then go either through
 * that registry or straight to the interpreter with a count given by the test. Memory limit and
 * register setter are read when the interpreter is built, so a test sets them before loading. Many
 * tests end by probing that the Lua stack is back at 0, because values left there would pile up
 * from call to call.
 */
#include "interpreter.h"

#include "tests/support/interpreter_probe.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "memout.h"

namespace kalk {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The ends of int64, to which counts given by a script are held when they lie beyond them.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// A generation no registration reaches, so a Find with it sees a name whatever its age.
constexpr std::uint64_t kNow = std::numeric_limits<std::uint64_t>::max();

// ---------------------------------------------------------------------------
// FuncRegistry

TEST(FuncRegistryTest, NamesCountFromTheGenerationAfterTheirs) {
  FuncRegistry reg;
  EXPECT_TRUE(reg.empty());
  // Stands for the moment an input line begins. Find hides names newer than the generation it is
  // given, so "a", registered after this point, is missing with `start` and found with the
  // generation read afterwards.
  const std::uint64_t start = reg.generation();
  reg.Register("a", 1, "first");
  EXPECT_FALSE(reg.empty());
  EXPECT_EQ(reg.Find("a", start), nullptr) << "registered during the line that began at start";
  const LuaFunction* a = reg.Find("a", reg.generation());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(a->numargs, 1);
  EXPECT_EQ(a->help, "first");
  EXPECT_EQ(reg.Find("b", kNow), nullptr);
}

TEST(FuncRegistryTest, LaterRegistrationReplacesRecordButKeepsItsAge) {
  FuncRegistry reg;
  reg.Register("f", 1, "one");
  // Read between the two registrations. Find still succeeds with it below because the name keeps
  // the generation of its first registration, yet the record it returns is the second one, with
  // count 2.
  const std::uint64_t line = reg.generation();
  reg.Register("f", 2, "two");
  EXPECT_EQ(reg.generation(), line) << "no new name";
  const LuaFunction* f = reg.Find("f", line);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->numargs, 2);
  EXPECT_EQ(f->help, "two");
  EXPECT_EQ(reg.Entries().size(), 1u);
}

TEST(FuncRegistryTest, EntriesListsEveryNameAndClearEmpties) {
  FuncRegistry reg;
  reg.Register("x", -1, "");
  reg.Register("y", 2, "");
  // The empty name is a key like the others. The registry has to take it because register turns a
  // name that is neither string nor number into an empty one.
  reg.Register("", 0, "nameless");
  std::vector<std::string> names;
  for (const LuaFunction* f : reg.Entries()) names.push_back(f->name);
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("x", "y", ""));
  // Taken with three names registered. If Clear set the counter back, the new "x" could get a
  // generation at or below this one and become visible to a line that had begun before it was
  // registered.
  const std::uint64_t before = reg.generation();
  reg.Clear();
  EXPECT_TRUE(reg.empty());
  EXPECT_TRUE(reg.Entries().empty());
  reg.Register("x", 1, "");
  EXPECT_EQ(reg.Find("x", before), nullptr) << "a name after a clear is new";
}

// Completion and help list the entries as they come: in byte order, never
// in the hash table's.
TEST(FuncRegistryTest, EntriesComeInByteOrder) {
  FuncRegistry reg;
  // Upper case comes before "_" and "_" before lower case in byte values. The last name begins
  // with byte 0xC3, which sorts at the end only if bytes compare as unsigned; as signed chars it
  // would be negative and come first.
  const std::vector<std::string> names = {"zeta", "Zeta", "a", "\xc3\xa4", "a1", "_x", "ab", "A"};
  for (const std::string& name : names) reg.Register(name, 1, "");
  std::vector<std::string> listed;
  for (const LuaFunction* f : reg.Entries()) listed.push_back(f->name);
  EXPECT_THAT(listed,
              ::testing::ElementsAre("A", "Zeta", "_x", "a", "a1", "ab", "zeta", "\xc3\xa4"));
}

// ---------------------------------------------------------------------------
// The interpreter, driven through configuration scripts in a temp dir

class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short, so that Lua's chunk names show the whole path.
    char tmpl[] = "/tmp/klXXXXXX";
    // mkdtemp writes the name it chose over the X's in `tmpl`, which is why the array is writable
    // and is read only after this call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/k.lua";
  }
  void TearDown() override {
    // The interpreter goes first, so that its state closes while the directory with its scripts
    // still exists.
    interp_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Binary mode keeps the bytes as given, such as a missing last newline. The stream is closed on
  // return, so the text is complete on disk before a load reads it.
  void Write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
  }

  /// Starts the interpreter on `script` as the configuration; false on failure.
  bool Load(const std::string& script, bool debug = false) {
    Write(path_, script);
    return LoadPath(path_, debug);
  }
  // Builds a new interpreter for each load, with the memory limit and setter as they stand now;
  // changing those members later has no effect until the next load. After a failed load `interp_`
  // stays in place, so tests can still probe its stack or call into it.
  bool LoadPath(const std::string& path, bool debug = false) {
    error_.clear();
    // Dropped before the new one is made. With the assignment alone the old interpreter would live
    // until the new one was constructed, and two would hold the same registry at once.
    interp_.reset();
    interp_ = std::make_unique<Interpreter>(&reg_, out_.file(), debug, memory_limit_);
    // Has to come before Load, since init may already call setregister. Without a setter the
    // script finds no such global.
    if (setter_.set) interp_->SetRegisterSetter(setter_);
    return interp_->Load(path, &error_);
  }

  // Goes through the registry, which supplies the argument count. Tests that call interp_->Call
  // directly pass the count themselves and need no registration.
  CallResult Call(std::string_view name, std::vector<double> items) {
    return CallLuaFunc(*interp_, reg_, name, items);
  }

  /// `text` with every "{P}" replaced by the script's path.
  std::string Expand(std::string text) const {
    // Ends because the path put in holds no "{P}" itself.
    for (std::size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, path_);
    return text;
  }

  /// The one registered record; fails the test when there is not exactly one.
  LuaFunction Only() {
    // An ASSERT cannot be used in a function that returns a value, so a wrong number of records is
    // noted and an empty list gives a default record instead of reading past its end. The result
    // is a copy and outlives later loads.
    std::vector<const LuaFunction*> all = reg_.Entries();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? LuaFunction{} : *all[0];
  }

  std::string dir_, path_, error_;
  MemOut out_;
  FuncRegistry reg_;
  // Takes effect at the next load, not on the interpreter already running.
  std::size_t memory_limit_ = Interpreter::kUnlimited;
  RegisterSetter setter_;  ///< given to the interpreter when it has a `set`
  // Declared last and so destroyed first: it was given pointers to the registry and to the
  // output's stream, which must outlive it.
  std::unique_ptr<Interpreter> interp_;
};

// What register makes of its arguments, written as Lua source.
// A script whose undefined globals are errors, as strict.lua makes them,
// starts with or without the table: it is read raw.
TEST_F(LuaTest, OptionsOfAStrictScriptAreReadRaw) {
  // init is defined before the metatable is set, so looking it up does not trip the strict
  // __index. The __newindex stores with rawset, so the `options` table appended for the second
  // load is still accepted. An ordinary read of a missing `options` would raise "undefined
  // options".
  const std::string strict =
      "function init() end\n"
      "setmetatable(_G, {__index = function(_, k) error('undefined ' .. k) end,\n"
      "                  __newindex = function(t, k, v) rawset(t, k, v) end})\n";
  std::vector<ScriptOption> options;
  ASSERT_TRUE(Load(strict)) << error_;
  ASSERT_TRUE(interp_->Options(&options, &error_)) << error_;
  EXPECT_TRUE(options.empty());
  ASSERT_TRUE(Load(strict + "options = { stack = 4 }\n")) << error_;
  ASSERT_TRUE(interp_->Options(&options, &error_)) << error_;
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0].name, "stack");
  EXPECT_EQ(options[0].number, 4);
}

TEST_F(LuaTest, RegisterConvertsItsArguments) {
  struct Case {
    // Put as it stands between the parentheses of a register call inside init.
    const char* args;
    std::string name;
    std::int64_t numargs;
    std::string help;
  };
  // Lua writes numbers with 14 significant digits, hence the length of the text for 1/3. For
  // counts, 2^62 fits as it is, 2^63 is one above the largest int64 and is held to it, and -2^63
  // is exactly the smallest.
  const Case cases[] = {
      {R"("f", 1, "adds one")", "f", 1, "adds one"},
      {R"("sum", -1, "")", "sum", -1, ""},
      // Names: numbers in Lua's text form, other types empty.
      {R"(5, 1, "h")", "5", 1, "h"},
      {R"(2.5, 1, "h")", "2.5", 1, "h"},
      {R"(1e100, 1, "h")", "1e+100", 1, "h"},
      {R"(1/3, 1, "h")", "0.33333333333333", 1, "h"},
      {R"(true, 1, "h")", "", 1, "h"},
      {R"(nil, 1, "h")", "", 1, "h"},
      {R"({}, 1, "h")", "", 1, "h"},
      {R"(print, 1, "h")", "", 1, "h"},
      {R"("a\0b", 1, "h")", std::string("a\0b", 3), 1, "h"},
      // Counts: truncated toward zero, numeric strings as Lua reads them.
      {R"("f", 1.9, "h")", "f", 1, "h"},
      {R"("f", -1.5, "h")", "f", -1, "h"},
      {R"("f", -0.5, "h")", "f", 0, "h"},
      {R"("f", "2", "h")", "f", 2, "h"},
      {R"("f", " 2.9 ", "h")", "f", 2, "h"},
      {R"("f", "0x10", "h")", "f", 16, "h"},
      {R"("f", "-1", "h")", "f", -1, "h"},
      {R"("f", "two", "h")", "f", 0, "h"},
      {R"("f", true, "h")", "f", 0, "h"},
      {R"("f", {}, "h")", "f", 0, "h"},
      {R"("f", nil, "h")", "f", 0, "h"},
      {R"("f")", "f", 0, ""},
      // Counts beyond int64 are held to its ends; NaN is 0.
      {R"("f", 2^62, "h")", "f", std::int64_t{1} << 62, "h"},
      {R"("f", 2^63, "h")", "f", kMax, "h"},
      {R"("f", -2^63, "h")", "f", kMin, "h"},
      {R"("f", 1e300, "h")", "f", kMax, "h"},
      {R"("f", -1e300, "h")", "f", kMin, "h"},
      {R"("f", 1/0, "h")", "f", kMax, "h"},
      {R"("f", -1/0, "h")", "f", kMin, "h"},
      {R"("f", 0/0, "h")", "f", 0, "h"},
      {R"("f", "1e999", "h")", "f", kMax, "h"},
      // Help texts: as names.
      {R"("f", 1, 42)", "f", 1, "42"},
      {R"("f", 1, {})", "f", 1, ""},
      {R"("f", 1, nil)", "f", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_TRUE(Load(std::string("function init() register(") + c.args + ") end\n")) << error_;
    // The fixture does not clear the registry between rows, so finding exactly one record also
    // shows that the names of the previous row's script are gone.
    LuaFunction f = Only();
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.numargs, c.numargs);
    EXPECT_EQ(f.help, c.help);
  }
}

TEST_F(LuaTest, RegisterReturnsOneResultAndLaterRecordWins) {
  ASSERT_TRUE(
      Load("function init()\n"
           "  assert(select('#', register('f', 1, 'one')) == 1)\n"
           "  register('f', 2, 'two')\n"
           "end\n"))
      << error_;
  LuaFunction f = Only();
  EXPECT_EQ(f.numargs, 2);
  EXPECT_EQ(f.help, "two");
  // The count follows the later record. An unregistered name gives 0, a count that a call refuses,
  // as the call tests show.
  EXPECT_EQ(FuncNumArgs(reg_, "f"), 2);
  EXPECT_EQ(FuncNumArgs(reg_, "g"), 0);
}

// The script's own global `register` is replaced before init runs.
TEST_F(LuaTest, TopLevelRegisterIsOverwrittenBeforeInit) {
  ASSERT_TRUE(
      Load("function register() error('not mine') end\n"
           "function init() register('f', 1, 'h') end\n"))
      << error_;
  EXPECT_EQ(Only().name, "f");
}

TEST_F(LuaTest, OnlyTheFiveLibrariesAreThere) {
  struct Case {
    const char* code;
    const char* complaint;  // null: runs fine
  };
  // The coroutine rows look at both the global and package.loaded: were just the global removed,
  // require('coroutine') would still hand the library out from package.loaded.
  const Case cases[] = {
      {"assert(math.floor(2.5) == 2)", nullptr},
      {"local t = {} table.insert(t, 3) assert(t[1] == 3)", nullptr},
      {"assert(require('math') == math)", nullptr},
      {"assert(type(debug.traceback()) == 'string')", nullptr},
      {"assert(type(package.path) == 'string')", nullptr},
      {"assert(type(print) == 'function' and type(pcall) == 'function')", nullptr},
      {"assert(coroutine == nil and package.loaded.coroutine == nil)", nullptr},
      {"string.format('%d', 1)", "attempt to index global 'string' (a nil value)"},
      {"io.write('x')", "attempt to index global 'io' (a nil value)"},
      {"os.time()", "attempt to index global 'os' (a nil value)"},
      {"coroutine.create(print)", "attempt to index global 'coroutine' (a nil value)"},
      {"require('coroutine')", "module 'coroutine' not found"},
      {"require('string')", "module 'string' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    bool ok = Load(std::string(c.code) + "\nfunction init() end\n");
    if (c.complaint == nullptr) {
      EXPECT_TRUE(ok) << error_;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_THAT(error_, StartsWith(path_ + ":1: "));
      EXPECT_THAT(error_, HasSubstr(c.complaint));
      EXPECT_THAT(error_, HasSubstr("\nstack traceback:\n"));
    }
  }
}

// The search paths as the configuration script sees them: the current
// directory only where the user's own LUA_PATH or LUA_CPATH brings it in.
TEST_F(LuaTest, SearchPathsLeaveOutTheCurrentDirectoryUnlessTheUserSetsThem) {
  struct Case {
    const char* path_env;  // null: unset
    const char* cpath_env;
    bool relative_path;  // package.path keeps an entry that is not absolute
    bool relative_cpath;
    const char* path_starts;
  } cases[] = {
      {nullptr, nullptr, false, false, "/"},
      {"/opt/lua/?.lua", nullptr, false, false, "/opt/lua/?.lua"},
      {"./?.lua;;", nullptr, true, false, "./?.lua;"},
      {nullptr, "./?.so", false, true, "/"},
  };
  // Walks a list separated by semicolons and says whether some entry does not begin with a slash.
  // In "./?.lua;/usr/x" the first entry already answers true. Empty entries are skipped, and the
  // min covers the last entry, which has no semicolon after it.
  auto relative = [](std::string_view list) {
    for (std::string_view rest = list; !rest.empty();) {
      std::string_view entry = rest.substr(0, rest.find(';'));
      if (!entry.empty() && entry[0] != '/') return true;
      rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    }
    return false;
  };
  // A double semicolon in LUA_PATH stands for the default path, so the third row keeps the
  // defaults behind the user's entry, and its relative entry can come from the user's part alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path_env ? c.path_env : "-") + " " +
                 (c.cpath_env ? c.cpath_env : "-"));
    // Set before the load, because Lua reads these variables when the package library is opened in
    // a new state.
    for (auto [name, value] : {std::pair{"LUA_PATH", c.path_env}, {"LUA_CPATH", c.cpath_env}}) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    // The script hands the two paths out in its error text.
    ASSERT_FALSE(Load("error(package.path .. '|' .. package.cpath .. '|', 0)\n"));
    // Removed right after the load, so that the next row and later tests in the same process do
    // not inherit them.
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");
    const std::size_t bar = error_.find('|');
    const std::size_t end = error_.find('|', bar + 1);
    ASSERT_NE(end, std::string::npos) << error_;
    const std::string path = error_.substr(0, bar);
    const std::string cpath = error_.substr(bar + 1, end - bar - 1);
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(cpath.empty());
    EXPECT_EQ(relative(path), c.relative_path) << path;
    EXPECT_EQ(relative(cpath), c.relative_cpath) << cpath;
    EXPECT_THAT(path, StartsWith(c.path_starts));
  }
}

TEST_F(LuaTest, StartUpFailuresGiveLuasText) {
  struct Case {
    const char* script;
    std::string error;  // {P} stands for the path
  };
  // A syntax error carries no traceback, since nothing of the script has run; errors raised while
  // it runs do. An error value that is not text is described by its type.
  const Case cases[] = {
      // Lua's own words for these named neither the file nor init.
      {"",
       "{P}: the script defines no function init, which kalk calls to register the script's "
       "functions"},
      {"function Init() end\n",
       "{P}: the script defines no function init, which kalk calls to register the script's "
       "functions"},
      {"init = 5\n", "{P}: init is a number, not a function"},
      {"init = {}\n", "{P}: init is a table, not a function"},
      {"register('f', 1, 'h')\nfunction init() end\n",
       "{P}:1: attempt to call global 'register' (a nil value)\n"
       "stack traceback:\n"
       "\t{P}:1: in main chunk"},
      {"function init()\n  x = = 1\nend\n", "{P}:2: unexpected symbol near '='"},
      {"local y = 1\nx = y + z\nfunction init() end\n",
       "{P}:2: attempt to perform arithmetic on global 'z' (a nil value)\n"
       "stack traceback:\n"
       "\t{P}:2: in main chunk"},
      {"function init()\n  error('no init today')\nend\n",
       "{P}:2: no init today\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:2: in function <{P}:1>"},
      {"error({})\n",
       "(error object is a table value)\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:1: in main chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_FALSE(Load(c.script));
    EXPECT_EQ(error_, Expand(c.error));
    // A failed load must leave the Lua stack as empty as a successful one.
    EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
  }
}

TEST_F(LuaTest, FilesThatCannotBeRead) {
  EXPECT_FALSE(LoadPath(dir_));
  EXPECT_EQ(error_, "cannot read " + dir_ + ": Is a directory");

  EXPECT_FALSE(LoadPath(dir_ + "/none.lua"));
  EXPECT_EQ(error_, "cannot open " + dir_ + "/none.lua: No such file or directory");

  // A socket has a status but cannot be opened, also not by root.
  const std::string sock = dir_ + "/sock";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address is zeroed and at most one byte less than the field is copied, so the path stays
  // terminated.
  sock.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_FALSE(LoadPath(sock));
  // The system's text for ENXIO, which Linux gives when a socket is opened as a file.
  EXPECT_EQ(error_, "cannot open " + sock + ": No such device or address");
  close(fd);

  // Opening a FIFO would wait for a writer, and reading a device might never end.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadPath(fifo));
  EXPECT_EQ(error_, "cannot read " + fifo + ": a FIFO, not a regular file");
  EXPECT_FALSE(LoadPath("/dev/zero"));
  EXPECT_EQ(error_, "cannot read /dev/zero: a character device, not a regular file");
  EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
}

// A first line that begins with "#" (as "#!") is skipped, however long, and
// the lines after it keep their numbers.
TEST_F(LuaTest, FirstLineWithHashIsSkipped) {
  // With 8191 the hash and its filler take exactly 8192 bytes and the newline is the first byte
  // after them; with 8192 it is one further on. A reader working in blocks of that size must not
  // lose the end of the line there, nor across the several blocks of the longest case.
  for (std::size_t length : {std::size_t{0}, std::size_t{20}, std::size_t{8191}, std::size_t{8192},
                             std::size_t{50000}}) {
    SCOPED_TRACE(length);
    const std::string script =
        "#" + std::string(length, '!') + "\nfunction init()\n  error('no')\nend\n";
    EXPECT_FALSE(Load(script));
    EXPECT_THAT(error_, StartsWith(Expand("{P}:3: no\n")));
  }
  // With nothing after the hash line, with or without a newline, an empty script is left. The
  // complaint must be about init, not about syntax.
  for (const char* script : {"#!/usr/bin/kalk -c", "#!/usr/bin/kalk -c\n"}) {
    EXPECT_FALSE(Load(script));
    EXPECT_THAT(error_, HasSubstr("defines no function init"));
  }
}

TEST_F(LuaTest, FileWithoutReadPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  Write(path_, "function init() end\n");
  // Mode 0 does not hinder the clean-up, since deleting a file needs permission on its directory,
  // not on the file.
  ASSERT_EQ(chmod(path_.c_str(), 0), 0);
  EXPECT_FALSE(LoadPath(path_));
  EXPECT_EQ(error_, "cannot open " + path_ + ": Permission denied");
}

// ---------------------------------------------------------------------------
// Calls

constexpr const char kFunctions[] =
    "function init() end\n"                                  // 1
    "function sum(t)\n"                                      // 2
    "  local s = 0\n"                                        // 3
    "  for i, v in ipairs(t) do s = s + v * 10^(i-1) end\n"  // 4: digits show the order
    "  return s + #t * 1000\n"                               // 5
    "end\n"                                                  // 6
    "function inc(x) return x + 1 end\n"                     // 7
    "function sub(a, b) return a - b end\n"                  // 8
    "function two() return 4, 5 end\n"                       // 9
    "function numstr() return '5' end\n"                     // 10
    "function none() end\n"                                  // 11
    "function yes() return true end\n"                       // 12
    "function tab() return {} end\n"                         // 13
    "function boom(x)\n"                                     // 14
    "  error('bad ' .. x)\n"                                 // 15
    "end\n"                                                  // 16
    "function etab() error({}) end\n"                        // 17
    "function enil() error(nil) end\n"                       // 18
    "function emeta()\n"                                     // 19
    "  error(setmetatable({}, {__tostring = function() return 'meta' end}))\n"  // 20
    "end\n"                                                                     // 21
    "function rec(x) return 1 + rec(x) end\n"                                   // 22
    "function arith(x) return x + nothing end\n"                                // 23
    "notfunc = 7\n";                                                            // 24

// `count` is what the name is registered with and `items` what is handed to the call. The two may
// differ in size on purpose.
struct CallCase {
  const char* name;
  std::int64_t count;
  std::vector<double> items;
  bool ok;
  double value;
  std::string error;  // {P} stands for the path; compared in full
};

// Loads the functions above before each test. Their init is empty, so a test registers names
// itself, with whatever count it wants to try.
class CallTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ASSERT_TRUE(Load(kFunctions)) << error_;
  }
  // Writes to the registry directly, with no look at the script, so that names without a function,
  // such as "missing", can be registered too.
  void Reg(const char* name, std::int64_t count) { reg_.Register(name, count, ""); }
};

TEST_F(CallTest, ResultsAndErrors) {
  // The sum of {1, 2, 3} is 1 + 2*10 + 3*100 = 321 plus 3*1000 for the length, 3321, so both order
  // and number of items show. sub without items gives 0 because absent arguments arrive as 0, not
  // nil. Of several results the first counts. The text '5' is refused although Lua would convert
  // it in arithmetic. Counts 0 and 65 are refused before the function runs: boom gives no "bad"
  // message there.
  const CallCase cases[] = {
      {"sum", -1, {}, true, 0, ""},
      {"sum", -1, {1, 2, 3}, true, 3321, ""},
      {"inc", 1, {4}, true, 5, ""},
      {"sub", 2, {4, 3}, true, 1, ""},
      {"sub", 2, {}, true, 0, ""},
      {"two", 1, {0}, true, 4, ""},
      {"numstr", 1, {0}, false, 0, "function did not return a float64"},
      {"none", 1, {0}, false, 0, "function did not return a float64"},
      {"yes", 1, {0}, false, 0, "function did not return a float64"},
      {"tab", -1, {}, false, 0, "function did not return a float64"},
      {"inc", 0, {}, false, 0, "invalid number of argument requested"},
      {"boom", 65, {}, false, 0, "invalid number of argument requested"},
      {"boom",
       1,
       {7},
       false,
       0,
       "{P}:15: bad 7\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:15: in function <{P}:14>"},
      {"boom",
       2,
       {7, 8},
       false,
       0,
       "{P}:15: bad 7\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:15: in function <{P}:14>"},
      {"arith",
       1,
       {1},
       false,
       0,
       "{P}:23: attempt to perform arithmetic on global 'nothing' (a nil value)\n"
       "stack traceback:\n"
       "\t{P}:23: in function <{P}:23>"},
      {"etab",
       1,
       {0},
       false,
       0,
       "(error object is a table value)\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:17: in function <{P}:17>"},
      {"enil",
       1,
       {0},
       false,
       0,
       "(error object is a nil value)\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:18: in function <{P}:18>"},
      {"emeta",
       1,
       {0},
       false,
       0,
       "meta\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\t{P}:20: in function <{P}:19>"},
      {"missing", 1, {0}, false, 0, "attempt to call a nil value\nstack traceback:"},
      {"notfunc", 2, {1, 2}, false, 0, "attempt to call a number value\nstack traceback:"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with count " + std::to_string(c.count));
    // Registers some names again with another count; the later record replaces the earlier one, so
    // boom is tried with 65, then 1, then 2.
    Reg(c.name, c.count);
    CallResult r = Call(c.name, c.items);
    EXPECT_EQ(r.ok, c.ok);
    // Holds for failures too: their value must be 0, not something left over.
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.error, Expand(c.error));
    EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
  }
}

TEST_F(CallTest, EndlessRecursionIsAnErrorAndCanHappenAgain) {
  Reg("rec", 1);
  // The second round shows that the first overflow left the state able to recurse to the limit and
  // report it again.
  for (int i = 0; i < 2; ++i) {
    CallResult r = Call("rec", {1});
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, StartsWith(path_ +
                                    ":22: stack overflow\nstack traceback:\n"
                                    "\t" +
                                    path_ + ":22: in function 'rec'\n"));
    // A long traceback is cut in the middle, which the dots stand for.
    EXPECT_THAT(r.error, HasSubstr("\n\t...\n"));
    // The outermost frame is called from C++, so Lua knows no name for it and shows where it was
    // defined instead of 'rec'.
    EXPECT_THAT(r.error, ::testing::EndsWith("\t" + path_ + ":22: in function <" + path_ + ":22>"));
    EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
  }
  Reg("inc", 1);
  EXPECT_EQ(Call("inc", {1}).value, 2);
}

TEST_F(CallTest, FailingCallsDoNotFillTheLuaStack) {
  Reg("boom", 1);
  Reg("numstr", 1);
  Reg("missing", 2);
  Reg("etab", -1);
  const std::vector<double> items{1, 2, 3};
  // Four failing calls in 10000 rounds: one value left behind by each would leave 40000 on the
  // stack. The kinds differ on purpose: an error raised, a wrong result type, no such function,
  // and an error value that is a table.
  for (int i = 0; i < 10000; ++i) {
    Call("boom", items);
    Call("numstr", items);
    Call("missing", items);
    Call("etab", items);
  }
  EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
}

// A function may replace another's global while it runs.
TEST_F(CallTest, GlobalIsLookedUpAtEveryCall) {
  ASSERT_TRUE(Load(std::string(kFunctions) +
                   "function swap(x) inc = function(y) return y * 100 end return 0 end\n"))
      << error_;
  Reg("inc", 1);
  Reg("swap", 1);
  // First 2 + 1 = 3, then after the swap 2 * 100 = 200, with no new registration in between. The
  // registry holds name, count and help, while the function itself is taken from the script's
  // globals when called.
  EXPECT_EQ(Call("inc", {2}).value, 3);
  EXPECT_EQ(Call("swap", {0}).value, 0);
  EXPECT_EQ(Call("inc", {2}).value, 200);
}

TEST_F(CallTest, DebugTraceShowsRegisteredCount) {
  ASSERT_TRUE(Load(kFunctions, /*debug=*/true)) << error_;
  Reg("sum", -1);
  Reg("boom", 3);
  // Discards what the load may have traced, so that the comparison below sees the two calls alone.
  out_.Take();
  EXPECT_TRUE(Call("sum", {1, 2}).ok);
  EXPECT_FALSE(Call("boom", {}).ok);
  // The counts are the registered ones, not the number of items passed: sum got two and shows -1,
  // boom got none and shows 3. The trace for boom is there although the call fails.
  EXPECT_EQ(out_.Take(),
            "DEBUG(lua): calling lua func sum() with -1 args\n"
            "DEBUG(lua): calling lua func boom() with 3 args\n");

  // Read at each call, so tracing can be switched without loading the script again.
  interp_->debug = false;
  EXPECT_TRUE(Call("sum", {1, 2}).ok);
  EXPECT_EQ(out_.Take(), "");
}

// ---------------------------------------------------------------------------
// Scripts that tamper with what error reporting and calls rely on

TEST_F(LuaTest, ReplacedDebugLibraryKeepsTracebacks) {
  ASSERT_TRUE(
      Load("function init() register('f', 1, '') end\n"
           "function f(x) error('oops') end\n"
           "debug.traceback = function() return 'fake' end\n"
           "debug = nil\n"))
      << error_;
  // By now the script has put a fake in place of debug.traceback and removed the library. The
  // genuine text below is possible only if the error handling does not look the function up in the
  // script's globals when an error occurs.
  CallResult r = Call("f", {1});
  EXPECT_EQ(r.error, path_ + ":2: oops\nstack traceback:\n\t[C]: in function 'error'\n\t" + path_ +
                         ":2: in function <" + path_ + ":2>");
}

TEST_F(LuaTest, StrictGlobalsDoNotBreakLookups) {
  ASSERT_TRUE(
      Load("function init() register('f', 1, '') register('g', 1, '') end\n"
           "function f(x) return x * 2 end\n"
           "setmetatable(_G, {__index = function(_, k) error('undefined ' .. k, 2) end})\n"))
      << error_;
  EXPECT_EQ(Call("f", {4}).value, 8);
  // g is registered but never defined, so looking it up runs the strict __index and raises an
  // error before any call is made. That too must come back as a failed result, not escape as an
  // unprotected error.
  CallResult r = Call("g", {4});
  EXPECT_FALSE(r.ok);
  // No file and line come first: level 2 points at whoever did the look-up, here C++ code, for
  // which Lua has no position.
  EXPECT_THAT(r.error, StartsWith("undefined g\nstack traceback:\n"));
  EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
}

TEST_F(LuaTest, StrictGlobalsStopStartUpWithAMessage) {
  EXPECT_FALSE(
      Load("setmetatable(_G, {__index = function(_, k) error('undefined ' .. k, 2) end})\n"));
  EXPECT_THAT(error_, StartsWith("undefined init\nstack traceback:\n"));
  // This script has no init either, yet the complaint is about `register`. So that global is
  // stored first and init looked up afterwards.
  EXPECT_FALSE(
      Load("setmetatable(_G, {__newindex = function(_, k) error('no new ' .. k, 2) end})\n"));
  EXPECT_THAT(error_, StartsWith("no new register\nstack traceback:\n"));
  EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
}

TEST_F(LuaTest, FunctionRegisteringAnotherWhileItRuns) {
  ASSERT_TRUE(
      Load("function init() register('mk', 1, 'makes g') end\n"
           "function mk(x) register('g', 2, 'made') return x end\n"
           "function g(a, b) return a * b end\n"))
      << error_;
  // Read before the call, as at the start of an input line. mk registers g while it runs, so g is
  // newer than this generation and visible from the next line on.
  const std::uint64_t line = reg_.generation();
  EXPECT_EQ(Call("mk", {3}).value, 3);
  EXPECT_EQ(reg_.Find("g", line), nullptr) << "not in the line that registered it";
  ASSERT_NE(reg_.Find("g", reg_.generation()), nullptr);
  EXPECT_EQ(FuncNumArgs(reg_, "g"), 2);
  EXPECT_EQ(Call("g", {3, 4}).value, 12);
}

// `setregister` goes through the setter: the name is checked at the call,
// the value handed on once the call has returned (the last one of each
// name, once), also when the call fails after it.
TEST_F(LuaTest, SetregisterHandsOnTheLastValueOfEachNameOnce) {
  std::map<std::string, double> set;
  // Counts deliveries apart from the map, which would hide a value handed on twice.
  int handed = 0;
  // Three parts in order: which names are accepted, the words that describe them in the error
  // message, and what receives the values.
  setter_ = {[](std::string_view name) { return name != "bad"; }, "anything but bad",
             [&](std::string_view name, double value) {
               set[std::string(name)] = value;
               ++handed;
             }};
  ASSERT_TRUE(
      Load("function init()\n"
           "  register('f', 1, '')\n"
           "  setregister('a', 1) setregister('a', 2) setregister('b', '3')\n"
           "end\n"
           "function f(x) setregister('c', x) if x < 0 then error('late') end return x end\n"))
      << error_;
  // "a" was set to 1 and then 2 and arrives once as 2; "b" was given as the text '3' and arrives
  // as a number. Hence two deliveries for three calls.
  EXPECT_EQ(set, (std::map<std::string, double>{{"a", 2}, {"b", 3}}));
  EXPECT_EQ(handed, 2);
  EXPECT_TRUE(Call("f", {5}).ok);
  EXPECT_EQ(set["c"], 5);
  // f sets c before it raises its error, and the value still arrives.
  EXPECT_THAT(Call("f", {-1}).error, HasSubstr("late"));
  EXPECT_EQ(set["c"], -1);
  // Starting again from zero shows that the next call hands on its own value once and none of the
  // earlier ones again.
  handed = 0;
  EXPECT_TRUE(Call("f", {7}).ok);
  EXPECT_EQ(handed, 1);

  EXPECT_FALSE(Load("function init() setregister('ok', 1) setregister('bad', 1) end\n"));
  EXPECT_THAT(error_, StartsWith(Expand("{P}:1: bad argument #1 to 'setregister' "
                                        "(a register name: anything but bad)\n")));
  EXPECT_EQ(set.count("ok"), 1u) << "what came before the error is set";
  EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);

  setter_ = {};
  ASSERT_TRUE(Load("function init() assert(setregister == nil) end\n")) << error_;
}

TEST_F(LuaTest, RequireFindsModulesOnPackagePath) {
  Write(dir_ + "/mymod.lua", "return {triple = function(x) return 3 * x end}\n");
  // The script points package.path at the temporary directory, where the module lies, since the
  // default search path does not lead there. `m` is local to the chunk, so t reaches it after
  // loading has finished.
  ASSERT_TRUE(Load("package.path = '" + dir_ +
                   "/?.lua'\n"
                   "local m = require('mymod')\n"
                   "function init() register('t', 1, '') end\n"
                   "function t(x) return m.triple(x) end\n"))
      << error_;
  EXPECT_EQ(Call("t", {5}).value, 15);
}

// Each interpreter owns its state and fills only its own registry (this
// replaces a check that closing the one process-wide state twice was safe).
TEST_F(LuaTest, InterpretersDoNotShareStateOrNames) {
  ASSERT_TRUE(
      Load("function init() register('f', 1, '') end\n"
           "function f(x) return (shared or 0) + x end\n"
           "shared = 100\n"))
      << error_;
  Write(dir_ + "/other.lua",
        "function init() register('g', 1, '') end\n"
        "function f(x) return -x end\n");
  // Declared before the interpreter that is given a pointer to it, so that it is destroyed after
  // it.
  FuncRegistry other_reg;
  Interpreter other(&other_reg, out_.file());
  ASSERT_TRUE(other.Load(dir_ + "/other.lua", &error_)) << error_;

  // 100 + 1 from this script's own `shared`; the other interpreter's f negates its argument.
  EXPECT_EQ(Call("f", {1}).value, 101);
  // Called on the interpreter directly, because the other script defines f but registers only g.
  EXPECT_EQ(other.Call("f", 1, {1}).value, -1);
  EXPECT_EQ(reg_.Find("g", kNow), nullptr);
  EXPECT_EQ(other_reg.Find("f", kNow), nullptr);
}

// ---------------------------------------------------------------------------
// Interruption and the memory limit

constexpr const char kRunaway[] =
    "function init() end\n"
    "function spin(x) while true do end end\n"
    "function stubborn(x)\n"
    "  while true do pcall(function() while true do end end) end\n"
    "end\n"
    "function sorter(x)\n"
    "  local t = {} for i = 1, 100 do t[i] = i end\n"
    "  table.sort(t, function(a, b) while true do end end)\n"
    "end\n"
    "function inc(x) return x + 1 end\n"
    "function eat(x) local t = {} local i = 1 while true do t[i] = {i} i = i + 1 end end\n"
    "function len(t) return #t end\n";

// Interrupts whatever runs on the test's thread every few milliseconds, the
// way the signal handler of the program does.
class Ticker {
 public:
  explicit Ticker(Interpreter* target) {
    // Set before the handler is installed, so that a tick finds a target. Both it and the handler
    // belong to the whole process, so one Ticker may live at a time.
    target_ = target;
    struct sigaction sa {};
    // sigaction takes a plain function pointer, so the lambda cannot capture the interpreter and
    // reaches it through the static member.
    sa.sa_handler = [](int) { target_->Interrupt(); };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, &saved_);
    // First after 5000 microseconds and then at the same interval. A single tick might come before
    // the call has begun, and an interrupt between calls is not kept.
    itimerval every{{0, 5000}, {0, 5000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  // The order matters. The timer stops first, because a tick after the old handler is back could
  // meet SIGALRM's default action, which ends the process; the target is cleared last, when our
  // handler can no longer run.
  ~Ticker() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved_, nullptr);
    target_ = nullptr;
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  static inline Interpreter* target_ = nullptr;
  struct sigaction saved_;
};

TEST_F(LuaTest, InterruptStopsTheRunningCallOnly) {
  ASSERT_TRUE(Load(kRunaway)) << error_;
  // Three ways to hold out: a plain endless loop, a loop that catches errors with pcall and starts
  // over, and a Lua callback running inside the C function table.sort.
  for (const char* name : {"spin", "stubborn", "sorter"}) {
    SCOPED_TRACE(name);
    CallResult r;
    {
      // The block ends the ticks before the result is checked, and above all before the call to
      // inc, which must run undisturbed.
      Ticker ticker(interp_.get());
      r = interp_->Call(name, 1, {1});
    }
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, StartsWith("interrupted\nstack traceback:\n"));
    EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);
    // The next call runs to its end.
    r = interp_->Call("inc", 1, {1});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 2);
  }
  // An interrupt between calls is not kept for the next one.
  interp_->Interrupt();
  EXPECT_EQ(interp_->Call("inc", 1, {2}).value, 3);
}

// A hook the script set with debug.sethook is its own: neither a call nor
// an interrupted one takes it away.
TEST_F(LuaTest, ScriptsOwnHookOutlivesCallsAndInterruptions) {
  // The hook runs at each function call and counts it. A Lua state has room for one hook, so
  // whatever is used to stop a call must give the script's own back afterwards.
  ASSERT_TRUE(Load(std::string(kRunaway) + "calls = 0\n"
                                           "debug.sethook(function() calls = calls + 1 end, 'c')\n"
                                           "function count(x) return calls end\n"))
      << error_;
  const double first = interp_->Call("count", 1, {0}).value;
  const double second = interp_->Call("count", 1, {0}).value;
  EXPECT_GT(second, first);
  {
    Ticker ticker(interp_.get());
    EXPECT_THAT(interp_->Call("spin", 1, {0}).error, StartsWith("interrupted\n"));
  }
  // A count still rising after the interruption shows that the hook is in place; a lost hook would
  // leave it where it stood.
  EXPECT_GT(interp_->Call("count", 1, {0}).value, second);
}

TEST_F(LuaTest, MemoryLimitFailsTheCallAndTheNextOneWorks) {
  memory_limit_ = 4 << 20;
  ASSERT_TRUE(Load(kRunaway)) << error_;
  // 2^20 values of 16 bytes make 16 MiB, four times the limit of 4 MiB set above.
  const std::vector<double> many(1 << 20, 1.0);  // 16 bytes each in a Lua table
  // The second round fails if memory taken by the first is never given back: then even inc could
  // not run.
  for (int i = 0; i < 2; ++i) {
    CallResult r = interp_->Call("eat", 1, {1});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "not enough memory");
    EXPECT_LE(InterpreterProbe::MemoryInUse(*interp_), memory_limit_);
    EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);

    r = interp_->Call("len", -1, many);
    EXPECT_FALSE(r.ok) << "the argument table alone is over the limit";
    EXPECT_EQ(r.error, "not enough memory");
    EXPECT_EQ(InterpreterProbe::StackTop(*interp_), 0);

    r = interp_->Call("inc", 1, {1});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, 2);
  }
}

// A Lua error is a longjmp past the C++ frames in between: `register` must
// hold no std::string while Lua may raise one. Here its own allocations (the
// help text given as a number, turned into text) come last and make the
// peak of the load, so the limits just below that peak fail inside it. The
// leak of a skipped destructor shows under LeakSanitizer (make check-asan);
// in every build the failure is Lua's memory error and the next load works.
TEST_F(LuaTest, MemoryErrorsInsideRegisterLeaveNothingBehind) {
  const std::string script =
      "function init()\n"
      "  local keep = {}\n"
      "  for i = 1, 200 do keep[i] = i end\n"
      "  register('a name too long for the short string buffer', 1, 12345.678)\n"
      "end\n"
      "function f(x) return x end\n";
  // The lowest limit that loads, found by bisection: below it some
  // allocation fails, at or above it none does.
  std::size_t low = 0, high = std::size_t{1} << 22;
  memory_limit_ = high;
  ASSERT_TRUE(Load(script)) << error_;
  // Throughout, `low` fails and `high` loads, which the load above has confirmed for the starting
  // value. The gap of 2^22 halves at each step, so it takes 22 loads to bring it down to 1.
  while (high - low > 1) {
    memory_limit_ = low + (high - low) / 2;
    (Load(script) ? high : low) = memory_limit_;
  }
  int failures = 0;
  // Tries the 512 limits just below the lowest one that loads. The min keeps the unsigned
  // subtraction from wrapping around should `high` be smaller than that.
  for (std::size_t limit = high - std::min<std::size_t>(high, 512); limit < high; ++limit) {
    memory_limit_ = limit;
    // Emptied first, so that the check for an empty registry below speaks of this load alone.
    reg_.Clear();
    if (Load(script)) continue;
    ++failures;
    EXPECT_THAT(error_, HasSubstr("not enough memory")) << "limit " << limit;
    // When memory runs out inside register, no half-made record may stay behind.
    EXPECT_TRUE(reg_.empty()) << "limit " << limit;
  }
  // Without this the test would pass even if none of the tried limits had made a load fail.
  EXPECT_GT(failures, 0);
  memory_limit_ = high;
  ASSERT_TRUE(Load(script)) << error_;
  EXPECT_EQ(Only().help, "12345.678");
}

// Without memory for the state itself, the interpreter still comes up, and
// Load says what is missing instead of the program ending in an exception.
TEST_F(LuaTest, NoMemoryForTheStateFailsTheLoad) {
  memory_limit_ = 64;
  EXPECT_FALSE(Load("function init() end\n"));
  EXPECT_EQ(error_, "not enough memory for the Lua state");
  // Calling into an interpreter that has no state must give a failed result, not a crash.
  EXPECT_FALSE(interp_->Call("f", 1, {1}).ok);
  memory_limit_ = Interpreter::kUnlimited;
  EXPECT_TRUE(Load("function init() end\n")) << error_;
}

// Far below the default of half the machine's memory.
TEST_F(LuaTest, WholeStackOfTenMillionValuesFitsALimitOfOneGigabyte) {
  memory_limit_ = std::size_t{1} << 30;
  ASSERT_TRUE(Load(kRunaway)) << error_;
  // At 16 bytes a value the argument table takes at least 160 MB, and 256 MiB if its array is
  // rounded up to 2^24 slots; either fits the limit.
  const std::vector<double> many(10'000'000, 0.5);
  CallResult r = interp_->Call("len", -1, many);
  EXPECT_TRUE(r.ok) << r.error;
  // len returns the length of its table, so the result shows that no value was dropped on the way.
  EXPECT_EQ(r.value, 1e7);
}

}  // namespace
}  // namespace kalk
