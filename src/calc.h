// The calculator: its record, the token evaluator, the operators, commands
// and functions, the result line and the calculation history.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lineedit/completion.h"
#include "stack.h"

namespace kalk {

class FuncRegistry;
class Interpreter;

/// The calculation history, kept as compact records and turned into text only
/// when printed. Formats are string literals with %f, %c and %s.
class CalcHistory {
 public:
  /// Appends one line: %f takes the next of `values`, %c `op`, %s `name`.
  /// REQUIRES: `format` outlives the history; at most four values.
  void Add(const char* format, std::initializer_list<double> values, char op = 0,
           std::string_view name = {});
  std::size_t size() const { return records_.size(); }
  /// The text of line `i`, without a line feed.
  std::string Line(std::size_t i) const;
  /// Every line, oldest first, each followed by a line feed.
  void Print(std::FILE* out) const;

 private:
  struct Record {
    const char* format;
    double values[4];
    std::uint32_t name;  ///< index into names_
    char op;
  };
  std::vector<Record> records_;
  std::vector<std::string> names_;
};

struct Calc {
  explicit Calc(std::FILE* out);
  Calc(const Calc&) = delete;
  Calc& operator=(const Calc&) = delete;

  /// Evaluates one input line.
  void Eval(std::string_view line);
  /// Prints the result line for the top of the stack and returns that value.
  double Result();
  /// "DEBUG(calc): <msg>" in debug mode.
  void Debug(std::string_view msg);
  void ToggleDebug();
  void ToggleBatch();
  void ToggleStdin() { stdin_ = !stdin_; }
  void SetInt(Interpreter* handle) { interpreter = handle; }
  /// The line editor's prompt for the present modes and stack depth.
  std::string Prompt() const;

  bool debug = false;
  bool batch = false;
  bool stdin_ = false;  ///< results print without "= " (named stdin to users)
  Stack stack;
  CalcHistory history;
  lineedit::CompletionNode completer;
  Interpreter* interpreter = nullptr;
  FuncRegistry* registry;  ///< the script functions; the process-wide LuaFuncs
  /// Run by "quit" and "exit" just before the process ends.
  std::function<void()> before_quit;

  std::FILE* out;

 private:
  void simple(char op);
  void mathfunc(std::string_view funcname);
  void batchfunc(std::string_view funcname);
  void luafunc(std::string_view funcname);
  /// Handles a command word; false when `token` is none.
  bool command(std::string_view token);
  void help();

  std::string scratch_;  ///< reused for formatting
};

/// Creates the calculator, writing to `out`.
std::unique_ptr<Calc> NewCalc(std::FILE* out = stdout);

}  // namespace kalk
