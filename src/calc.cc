#include "calc.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "interpreter.h"
#include "number.h"
#include "util.h"

namespace kalk {

namespace {

// Shown by "help" and "?", followed by the script functions.
constexpr const char kHelpText[] =
    "Available commands:\n"
    "batch                toggle batch mode\n"
    "debug                toggle debug output\n"
    "dump                 display the stack contents\n"
    "clear                clear the whole stack\n"
    "shift                remove the last element of the stack\n"
    "history              display calculation history\n"
    "help|?               show this message\n"
    "quit|exit|c-d|c-c    exit program\n"
    "\n"
    "Available operators:\n"
    "basic operators: + - x /\n"
    "\n"
    "Available math functions:\n"
    "sqrt                 square root\n"
    "mod                  remainder of division\n"
    "max                  batch mode only: max of all values\n"
    "min                  batch mode only: min of all values\n"
    "mean                 batch mode only: mean of all values (alias: avg)\n"
    "median               batch mode only: median of all values\n"
    "%                    percent\n"
    "%-                   substract percent\n"
    "%+                   add percent\n"
    "\n"
    "Math operators:\n"
    "^                    power";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isOperator(std::string_view token) {
  if (token.size() != 1) return false;
  switch (token[0]) {
    case '+': case '-': case '*': case '/': case 'x': case '^':
      return true;
    default:
      return false;
  }
}

bool isConstant(std::string_view token) {
  return contains({"E", "Pi", "Phi", "Sqrt2", "SqrtE", "SqrtPi", "SqrtPhi", "Ln2", "Log2E", "Ln10",
                   "Log10E"},
                  token);
}

bool isMathFunction(std::string_view token) {
  return contains({"sqrt", "remainder", "mod", "%", "%-", "%+"}, token);
}

bool isAggregate(std::string_view token) {
  return contains({"median", "avg", "mean", "max", "min"}, token);
}

// All output happens on the calculator's thread, so the stream's lock is not
// needed.
void write(std::FILE* out, std::string_view text) {
  fwrite_unlocked(text.data(), 1, text.size(), out);
}

lineedit::CompletionNode completionTree(const FuncRegistry* registry) {
  lineedit::CompletionNode root;
  if (registry != nullptr) {
    lineedit::CompletionNode scripts;
    scripts.dynamic = [registry](const std::string&) {
      std::vector<std::string> words;
      for (const LuaFunction* f : registry->Entries()) words.push_back(f->name + " ");
      return words;
    };
    root.children.push_back(std::move(scripts));
  }
  for (const char* word :
       {"dump", "reverse", "debug", "undebug", "clear", "batch", "shift", "undo", "help", "history",
        "exit", "quit", "+", "-", "*", "/", "^", "%", "%-", "%+", "Pi", "Phi", "Sqrt2", "SqrtE",
        "SqrtPi", "SqrtPhi", "Ln2", "Log2E", "Ln10", "Log10E", "sqrt", "remainder", "avg", "mean",
        "min", "max", "median"}) {
    lineedit::CompletionNode node;
    node.word = std::string(word) + " ";
    root.children.push_back(std::move(node));
  }
  return root;
}

}  // namespace

// ---------------------------------------------------------------------------
// Calculation history

double ApplyOperator(char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '/': return a / b;
    case '^': return std::pow(a, b);
    default: return a * b;  // '*' and 'x'
  }
}

void CalcHistory::Add(const char* format, std::initializer_list<double> values, char op,
                      std::string_view name) {
  Record r{format, {0, 0, 0, 0}, 0, op, 0, 0, 0};
  std::size_t i = 0;
  for (double v : values) {
    if (i < 4) r.values[i++] = v;
  }
  if (!name.empty()) {
    std::size_t k = 0;
    while (k < names_.size() && names_[k] != name) ++k;
    if (k == names_.size()) names_.emplace_back(name);
    r.name = static_cast<std::uint32_t>(k + 1);
  }
  records_.push_back(r);
  ++lines_;
}

void CalcHistory::AddStep(char op, double a, double b, double x) {
  ++lines_;
  if (!records_.empty()) {
    Record& last = records_.back();
    // The printed line depends only on a, op and b, and x is recomputed from
    // them, so any step that continues the newest run can join it.
    if (last.format == nullptr && last.source == 0 && last.op == op &&
        std::memcmp(&last_result_, &b, sizeof b) == 0) {
      operands_.push_back(a);
      ++last.count;
      last_result_ = x;
      return;
    }
  }
  records_.push_back(Record{nullptr, {b, 0, 0, 0}, 0, op, 0, operands_.size(), 1});
  operands_.push_back(a);
  last_result_ = x;
}

void CalcHistory::AddRun(char op, std::shared_ptr<const Values> values,
                         std::size_t steps) {
  if (steps == 0) return;
  runs_.push_back(std::move(values));
  const Values& v = *runs_.back();
  records_.push_back(Record{nullptr, {v[0], 0, 0, 0}, 0, op,
                            static_cast<std::uint32_t>(runs_.size()), 1, steps});
  lines_ += steps;
  // A later step never extends a borrowed run.
}

template <typename Emit>
void CalcHistory::forEachLine(Emit emit) const {
  std::string text;
  for (const Record& r : records_) {
    if (r.format == nullptr) {
      const Values& source = r.source == 0 ? operands_ : *runs_[r.source - 1];
      double b = r.values[0];
      for (std::size_t k = 0; k < r.count; ++k) {
        double a = source[r.first + k];
        double x = ApplyOperator(r.op, a, b);
        text.clear();
        AppendFixed(&text, a, 6);
        text.push_back(' ');
        text.push_back(r.op);
        text.push_back(' ');
        AppendFixed(&text, b, 6);
        text += " = ";
        AppendFixed(&text, x, 6);
        emit(text);
        b = x;
      }
      continue;
    }
    text.clear();
    std::size_t next = 0;
    for (const char* p = r.format; *p; ++p) {
      if (*p != '%' || p[1] == '\0') {
        text.push_back(*p);
        continue;
      }
      switch (*++p) {
        case 'f':
          AppendFixed(&text, next < 4 ? r.values[next] : 0, 6);
          ++next;
          break;
        case 'c':
          text.push_back(r.op);
          break;
        case 's':
          if (r.name > 0) text += names_[r.name - 1];
          break;
        default:
          text.push_back('%');
          text.push_back(*p);
      }
    }
    emit(text);
  }
}

std::vector<std::string> CalcHistory::Lines() const {
  std::vector<std::string> lines;
  forEachLine([&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

void CalcHistory::Print(std::FILE* out) const {
  forEachLine([out](std::string& line) {
    line.push_back('\n');
    write(out, line);
  });
}

// ---------------------------------------------------------------------------
// The calculator

Calc::Calc(std::FILE* output, const FuncRegistry* functions)
    : stack(output), registry(functions), out(output) {
  completer = completionTree(registry);
}

std::unique_ptr<Calc> NewCalc(std::FILE* out, const FuncRegistry* registry) {
  return std::make_unique<Calc>(out, registry);
}

void Calc::Debug(std::string_view msg) {
  if (!debug) return;
  std::fprintf(out, "DEBUG(calc): %.*s\n", static_cast<int>(msg.size()), msg.data());
}

void Calc::ToggleDebug() {
  debug = !debug;
  stack.ToggleDebug();
  std::fprintf(out, "debugging set to %s\n", debug ? "true" : "false");
}

void Calc::ToggleBatch() {
  batch = !batch;
  std::fprintf(out, "batchmode set to %s\n", batch ? "true" : "false");
}

std::string Calc::Prompt() const {
  std::string p = "kalk";
  if (batch) p += "->batch";
  if (debug) p += "->debug";
  p += " [";
  p += std::to_string(stack.Len());
  if (debug) {
    p += "/rev";
    p += std::to_string(stack.rev);
  }
  p += "]\x1b[31m\xc2\xbb\x1b[0m ";
  return p;
}

double Calc::Result() {
  double v = stack.Last();
  scratch_.clear();
  if (!stdin_) scratch_ = "= ";
  AppendResult(&scratch_, v);
  scratch_.push_back('\n');
  write(out, scratch_);
  return v;
}

Outcome Calc::Eval(std::string_view line) {
  line = TrimSpace(line);
  if (line.empty()) return Outcome::kContinue;
  // Script functions registered while this line runs count from the next line on.
  const bool scripts = interpreter != nullptr && registry != nullptr && !registry->empty();
  const std::uint64_t generation = scripts ? registry->generation() : 0;

  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && IsSeparator(line[i])) ++i;
    std::size_t start = i;
    while (i < n && !IsSeparator(line[i])) ++i;
    if (start == i) break;
    std::string_view token = line.substr(start, i - start);

    double value;
    const LuaFunction* script;
    Outcome outcome = Outcome::kContinue;
    if (isOperator(token)) {  // no operator character reads as a number
      simple(token[0]);
    } else if (ParseNumber(token, &value)) {
      stack.Backup();
      stack.Push(value);
    } else if (isConstant(token)) {
      stack.Backup();
      stack.Push(const2num(token));
    } else if (isMathFunction(token)) {
      mathfunc(token);
    } else if (isAggregate(token)) {
      batchfunc(token);
    } else if (scripts && (script = registry->Find(token, generation)) != nullptr) {
      luafunc(token, script->numargs);
    } else if (command(token, &outcome)) {
      if (outcome == Outcome::kQuit) return outcome;
    } else {
      write(out, "unknown command or operator!\n");
    }
  }
  return Outcome::kContinue;
}

// ---------------------------------------------------------------------------
// Basic operators

void Calc::simple(char op) {
  stack.Backup();
  if (batch && !debug && !stack.debug) {
    // Without traces the fold runs in one go and the history borrows the
    // values it read from the backup instead of copying them.
    bool by_zero = false;
    std::size_t steps = 0;
    auto read = stack.FoldAll([&](double a, double b, double* x) {
      if (op == '/' && b == 0) {
        by_zero = true;
        return false;
      }
      *x = ApplyOperator(op, a, b);
      ++steps;
      return true;
    });
    if (read) history.AddRun(op, std::move(read), steps);
    if (by_zero) {
      write(out, "error: division by null!\n");
      return;
    }
    Result();
    return;
  }
  while (stack.Len() > 1) {
    double b = stack.Pop();
    double a = stack.Pop();
    if (debug) {
      std::string msg = "evaluating: ";
      AppendFixed(&msg, a, 2);
      msg.push_back(' ');
      msg.push_back(op);
      msg.push_back(' ');
      AppendFixed(&msg, b, 2);
      Debug(msg);
    }
    if (op == '/' && b == 0) {
      write(out, "error: division by null!\n");
      return;
    }
    double x = ApplyOperator(op, a, b);
    stack.Push(x);
    history.AddStep(op, a, b, x);
    if (!batch) break;
  }
  Result();
}

// ---------------------------------------------------------------------------
// Math and aggregate functions

void Calc::mathfunc(std::string_view funcname) {
  stack.Backup();
  if (stack.Len() == 0) {
    Result();
    return;
  }
  if (funcname == "sqrt") {
    double v = stack.Pop();
    double r = std::sqrt(v);
    history.Add("sqrt(%f) = %f", {v, r});
    stack.Push(r);
    Result();
    return;
  }
  // The two-operand functions fold the stack in batch mode, as the operators do.
  do {
    double b = stack.Pop();
    double a = stack.Pop();
    double r;
    if (funcname == "%") {
      r = b * (a / 100);
      history.Add("%f percent of %f = %f", {b, a, r});
    } else if (funcname == "%-") {
      r = a - b * (a / 100);
      history.Add("%f minus %f percent of %f = %f", {a, b, a, r});
    } else if (funcname == "%+") {
      r = a + b * (a / 100);
      history.Add("%f plus %f percent of %f = %f", {a, b, a, r});
    } else {  // "mod", "remainder"
      r = std::remainder(a, b);
      history.Add("remainderf(%f / %f) = %f", {a, b, r});
    }
    stack.Push(r);
  } while (batch && stack.Len() > 1);
  Result();
}

void Calc::batchfunc(std::string_view funcname) {
  if (!batch) {
    write(out, "error: only available in batch mode\n");
    return;
  }
  stack.Backup();
  // The values in the order they are popped, top first.
  Values traced;
  const Values* popped = &traced;
  if (stack.debug) {
    for (std::size_t k = stack.Len(); k > 0; --k) traced.push_back(stack.Pop());
  } else {
    popped = &stack.Drain();
  }
  const Values& values = *popped;
  const std::size_t n = values.size();
  double result;
  if (funcname == "max" || funcname == "min") {
    const bool max = funcname == "max";
    double m = n > 0 ? values[0] : 0;
    for (std::size_t k = 1; k < n; ++k) {
      double v = values[k];
      if (max ? v > m : v < m) m = v;
    }
    result = m;
    history.Add(max ? "max(all)" : "min(all)", {});
  } else if (funcname == "median") {
    // Taken by position, index n/2 counted from the top; no sorting.
    result = n == 0 ? kNaN : values[n / 2];
    history.Add("median(all)", {});
  } else {  // "mean", "avg"
    double sum = 0;
    for (double v : values) sum += v;
    result = sum / static_cast<double>(n);
    history.Add("avg(all)", {});
  }
  stack.Push(result);
  Result();
}

// ---------------------------------------------------------------------------
// Commands

void Calc::help() {
  write(out, kHelpText);
  write(out, "\nLua functions:\n");
  std::string line;
  if (registry == nullptr) return;
  for (const LuaFunction* f : registry->Entries()) {
    // The name is filled up to 20 characters, counted as UTF-8 code points.
    line = f->name;
    std::size_t chars = 0;
    for (char c : f->name) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars < 20) line.append(20 - chars, ' ');
    line.push_back(' ');
    line += f->help;
    line.push_back('\n');
    write(out, line);
  }
}

bool Calc::command(std::string_view token, Outcome* outcome) {
  if (token == "help" || token == "?") {
    help();
  } else if (token == "quit" || token == "exit") {
    *outcome = Outcome::kQuit;
  } else if (token == "undo") {
    stack.Restore();
  } else if (token == "dump") {
    stack.Dump();
  } else if (token == "debug") {
    ToggleDebug();
  } else if (token == "undebug") {
    debug = false;
  } else if (token == "shift") {
    stack.Backup();
    stack.Shift();
  } else if (token == "batch") {
    ToggleBatch();
  } else if (token == "clear") {
    stack.Backup();
    stack.Clear();
  } else if (token == "history") {
    history.Print(out);
  } else if (token == "reverse") {
    stack.Backup();
    stack.Reverse();
  } else {
    return false;
  }
  return true;
}

}  // namespace kalk
