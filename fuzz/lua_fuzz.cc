// Fuzzes Eval with script functions registered: every count, results that
// are no numbers, errors raised with a string or a table, a function named
// like a command word. One interpreter serves every input, as in kalk, so the
// script registers once and never changes the registry afterwards. After
// every line the Lua stack must be empty again: each call cleans up after
// itself, whether it succeeded or failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc.h"
#include "interpreter.h"
#include "tests/support/interpreter_probe.h"

namespace {

constexpr const char kScript[] = R"lua(
function add3(x) return x + 3 end
function sub(a, b) return a - b end
function sum(t) local s = 0 for _, v in ipairs(t) do s = s + v end return s end
function count(t) return #t end
function fails(x) error("boom " .. x) end
function tab(a, b) error({a, b}) end
function text(x) return "5" end
function none(a, b) end
function again(x) register("again", 1, "the same once more") return x end
function dump(x) return -x end
function collect(x) collectgarbage() return 0 end
function init()
  register("add3", 1, "adds three")
  register("sub", 2, "top minus the one below")
  register("sum", -1, "the whole stack")
  register("count", -1, "how many")
  register("fails", 1, "raises a string")
  register("tab", 2, "raises a table")
  register("text", 1, "gives a string")
  register("none", 2, "gives nothing")
  register("again", 1, "registers itself")
  register("dump", 1, "in place of the command")
  register("zero", 0, "a count that is refused")
  register("three", 3, "a count that is refused")
  register("collect", 1, "collects the garbage")
end
)lua";

kalk::FuncRegistry registry;

kalk::Interpreter* interpreter() {
  static kalk::Interpreter* handle = [] {
    char path[] = "/tmp/kalk-lua-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    std::FILE* f = fdopen(fd, "w");
    std::fputs(kScript, f);
    std::fclose(f);
    std::FILE* null = std::fopen("/dev/null", "w");
    auto made = std::make_unique<kalk::Interpreter>(&registry, null);
    std::string error;
    const bool loaded = made->Load(path, &error);
    std::remove(path);
    if (!loaded) {
      std::fprintf(stderr, "script failed: %s\n", error.c_str());
      std::abort();
    }
    return made.release();
  }();
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kalk::Interpreter* handle = interpreter();
  std::string line(reinterpret_cast<const char*>(data), size);

  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  if (out == nullptr) std::abort();
  {
    std::unique_ptr<kalk::Calc> calc = kalk::NewCalc(out, &registry);
    calc->SetInterpreter(handle);
    calc->Eval(line);
    calc->Eval("sum count undo");
  }
  std::fclose(out);
  // Garbage left for later would look like a leak to every run.
  kalk::CallLuaFunc(*handle, registry, "collect", {0});
  if (kalk::InterpreterProbe::StackTop(*handle) != 0) {
    std::fprintf(stderr, "%d values left on the Lua stack\n",
                 kalk::InterpreterProbe::StackTop(*handle));
    std::abort();
  }
  if (length > 0 && buffer[length - 1] != '\n') {
    std::fprintf(stderr, "output does not end with a line feed\n");
    std::abort();
  }
  std::free(buffer);
  return 0;
}
