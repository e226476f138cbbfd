#include "calc.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "interpreter.h"
#include "number.h"
#include "util.h"
#include "vocab.h"

namespace kalk {

namespace {

// All output happens on the calculator's thread, so the stream's lock is not
// needed.
void write(std::FILE* out, std::string_view text) {
  fwrite_unlocked(text.data(), 1, text.size(), out);
}

lineedit::CompletionNode completionTree(const FuncRegistry* registry, const Registers* registers) {
  lineedit::CompletionNode root;
  lineedit::CompletionNode scripts;
  // The names that change during the run: script functions, and "@" with
  // the names of the registers.
  scripts.dynamic = [registry, registers](const std::string&) {
    std::vector<std::string> words;
    for (const auto& entry : registers->All()) words.push_back("@" + entry.first + " ");
    if (registry == nullptr) return words;
    for (const LuaFunction* f : registry->Entries()) words.push_back(f->name + " ");
    return words;
  };
  root.children.push_back(std::move(scripts));
  for (std::string_view word : CompletionWords()) {
    lineedit::CompletionNode node;
    node.word = std::string(word) + " ";
    root.children.push_back(std::move(node));
  }
  return root;
}

}  // namespace

// ---------------------------------------------------------------------------
// The calculator

Calc::Calc(std::FILE* output, const FuncRegistry* functions)
    : stack(output), registry(functions), out(output), err_(output) {}

const lineedit::CompletionNode& Calc::Completer() {
  if (!completer_) {
    completer_ = std::make_unique<lineedit::CompletionNode>(completionTree(registry, &registers));
  }
  return *completer_;
}

std::unique_ptr<Calc> NewCalc(std::FILE* out, const FuncRegistry* registry) {
  return std::make_unique<Calc>(out, registry);
}

void Calc::Debug(std::string_view msg) {
  if (!debug) return;
  std::fprintf(out, "DEBUG(calc): %.*s\n", static_cast<int>(msg.size()), msg.data());
}

void Calc::Fail(std::string_view message) {
  ++failures_;
  if (err_ != out) std::fflush(out);
  // One write, so that an unbuffered stream gets the line whole.
  std::string line(message);
  line.push_back('\n');
  write(err_, line);
}

void Calc::SendFailuresTo(std::FILE* err) {
  err_ = err;
  failures_count_ = true;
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
  if (display.form != Display::kShortest) {
    p += display.form == Display::kFixed      ? "->fix"
         : display.form == Display::kExponent ? "->sci"
                                              : "->eng";
    p += std::to_string(display.decimals);
  }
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
  if (display.form == Display::kShortest) {
    // The common line, built in place: a short line goes into the stream's
    // buffer byte by byte for less than one fwrite costs.
    char line[2 + kResultMax + 1];
    char* p = line;
    if (!stdin_) {
      *p++ = '=';
      *p++ = ' ';
    }
    p = WriteResult(p, v);
    *p++ = '\n';
    for (const char* c = line; c < p; ++c) putc_unlocked(*c, out);
    return v;
  }
  scratch_.clear();
  if (!stdin_) scratch_ = "= ";
  AppendDisplayed(&scratch_, v, display);
  scratch_.push_back('\n');
  write(out, scratch_);
  return v;
}

Outcome Calc::Eval(std::string_view line) {
  if (line.empty()) return Outcome::kContinue;
  // Most lines start and end with a visible ASCII character, which leaves
  // nothing to trim.
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (!visible(line.front()) || !visible(line.back())) line = TrimSpace(line);
  if (line.empty()) return Outcome::kContinue;
  // Script functions registered while this line runs count from the next line on.
  const bool scripts = interpreter != nullptr && registry != nullptr && !registry->empty();
  const std::uint64_t generation = scripts ? registry->generation() : 0;

  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && IsSeparator(line[i])) ++i;
    std::size_t start = i;
    // Most tokens are numbers: read the common forms at once, and the token
    // is that number if it ends there. A digit alone is its own value.
    double value;
    const char first = line[start];
    if (first >= '0' && first <= '9' && (start + 1 == n || IsSeparator(line[start + 1]))) {
      stack.Backup();
      stack.Push(first - '0');
      i = start + 1;
      continue;
    }
    if ((first >= '0' && first <= '9') || first == '.' || first == '-' || first == '+') {
      const std::size_t length = ReadLeadingNumber(line.substr(start), &value);
      if (length > 0 && (start + length == n || IsSeparator(line[start + length]))) {
        stack.Backup();
        stack.Push(value);
        i = start + length;
        continue;
      }
    }
    while (i < n && !IsSeparator(line[i])) ++i;
    if (start == i) break;
    std::string_view token = line.substr(start, i - start);

    // No word of one character reads as a number, and operators are the
    // commonest of them; longer tokens are mostly numbers.
    const Word* word = token.size() == 1 ? FindWord(token) : nullptr;
    if (word == nullptr) {
      if (ParseNumber(token, &value)) {
        stack.Backup();
        stack.Push(value);
        continue;
      }
      if (token.size() > 1) word = FindWord(token);
    }
    const LuaFunction* script;
    if (word != nullptr && word->cls < WordClass::kFunction) {
      word->action(*this, *word);
    } else if (scripts && (script = registry->Find(token, generation)) != nullptr) {
      luafunc(token, script->numargs);
    } else if (word != nullptr) {
      word->action(*this, *word);
      if (quit_) {
        quit_ = false;
        return Outcome::kQuit;
      }
    } else if (!registerToken(token)) {
      Fail("unknown command or operator!");
    }
  }
  return Outcome::kContinue;
}

// ---------------------------------------------------------------------------
// Basic operators

void Calc::simple(char op) {
  stack.Backup();
  noteLastX(2);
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
      Fail("error: division by null!");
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
      Fail("error: division by null!");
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

void Calc::mathfunc(const Word& w) {
  stack.Backup();
  noteLastX(1);
  if (stack.Len() == 0) {
    Result();
    return;
  }
  if (w.one != nullptr) {
    double v = stack.Pop();
    double r = w.one(v);
    history.Add(w.history, {v, r});
    stack.Push(r);
    Result();
    return;
  }
  // The two-operand math functions fold the stack in batch mode, as the
  // operators do; the later functions act once, as sqrt does.
  const bool fold = batch && w.cls == WordClass::kMath;
  do {
    double b = stack.Pop();
    double a = stack.Pop();
    double r = w.two(a, b);
    double filled[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4 && w.fill[k] != '\0'; ++k) {
      filled[k] = w.fill[k] == 'a' ? a : w.fill[k] == 'b' ? b : r;
    }
    history.Add(w.history, {filled[0], filled[1], filled[2], filled[3]});
    stack.Push(r);
  } while (fold && stack.Len() > 1);
  Result();
}

void Calc::batchfunc(const Word& w) {
  if (!batch) {
    Fail("error: only available in batch mode");
    return;
  }
  stack.Backup();
  noteLastX(1);
  // The values in the order they are popped, top first.
  Values traced;
  const Values* popped = &traced;
  if (stack.debug) {
    for (std::size_t k = stack.Len(); k > 0; --k) traced.push_back(stack.Pop());
  } else {
    popped = &stack.Drain();
  }
  double result = w.all(*popped);
  history.Add(w.history, {});
  stack.Push(result);
  Result();
}

// ---------------------------------------------------------------------------
// Commands

void Calc::help() {
  write(out, HelpText());
  write(out, "\nLua functions:\n");
  if (registry == nullptr) return;
  std::vector<const LuaFunction*> entries = registry->Entries();
  std::sort(entries.begin(), entries.end(),
            [](const LuaFunction* a, const LuaFunction* b) { return a->name < b->name; });
  std::string line;
  for (const LuaFunction* f : entries) {
    line.clear();
    AppendHelpColumns(&line, f->name, f->help);
    line.push_back('\n');
    write(out, line);
  }
}

bool Calc::needValues(const Word& w, std::size_t n) {
  if (stack.Len() < n) {
    static constexpr std::string_view kCounts[] = {"", "a value", "two values", "three values"};
    std::string message = "error: ";
    message += w.name;
    message += " needs ";
    message += kCounts[n];
    message += " on the stack";
    Fail(message);
    return false;
  }
  stack.Backup();
  return true;
}

void Calc::setDisplay(const Word& w, Display::Form form) {
  const double n = stack.Last();
  if (stack.Len() == 0 || !(n >= 0 && n <= kMaxDecimals && n == std::floor(n))) {
    std::string message = "error: ";
    message += w.name;
    message += " needs a whole number from 0 to 17 on the stack";
    Fail(message);
    return;
  }
  changeDisplay({form, static_cast<int>(n)});
  stack.Pop();
}

void Calc::changeDisplay(Display next) {
  stack.Backup();
  display_before_ = display;
  display_backup_ = stack.backups;
  display = next;
}

// ---------------------------------------------------------------------------
// The actions the vocabulary's rows point at

void WordActions::operate(Calc& c, const Word& w) { c.simple(w.name[0]); }
void WordActions::constant(Calc& c, const Word& w) {
  c.stack.Backup();
  c.stack.Push(w.value);
}
void WordActions::math(Calc& c, const Word& w) { c.mathfunc(w); }
void WordActions::aggregate(Calc& c, const Word& w) { c.batchfunc(w); }
void WordActions::help(Calc& c, const Word&) { c.help(); }
void WordActions::quit(Calc& c, const Word&) { c.quit_ = true; }
void WordActions::undo(Calc& c, const Word&) {
  if (!c.stack.Restore()) {
    c.Fail("error: stack is empty.");
    return;
  }
  if (c.stack.backups == c.display_backup_) {
    // The backup restored is the one a display word took.
    c.display = c.display_before_;
  }
  c.lastx.Undo(c.stack.backups);
  c.registers.Undo(c.stack.backups);
}
void WordActions::dump(Calc& c, const Word&) { c.stack.Dump(c.display); }
void WordActions::debug(Calc& c, const Word&) { c.ToggleDebug(); }
void WordActions::undebug(Calc& c, const Word&) { c.debug = false; }
void WordActions::shift(Calc& c, const Word&) {
  c.stack.Backup();
  c.stack.Shift();
}
void WordActions::batch(Calc& c, const Word&) { c.ToggleBatch(); }
void WordActions::clear(Calc& c, const Word&) {
  c.stack.Backup();
  c.stack.Clear();
}
void WordActions::history(Calc& c, const Word&) { c.history.Print(c.out); }
void WordActions::reverse(Calc& c, const Word&) {
  c.stack.Backup();
  c.stack.Reverse();
}

void WordActions::fix(Calc& c, const Word& w) { c.setDisplay(w, Display::kFixed); }
void WordActions::sci(Calc& c, const Word& w) { c.setDisplay(w, Display::kExponent); }
void WordActions::standard(Calc& c, const Word&) { c.changeDisplay({}); }

// The stack words print nothing and add no history line. Each step goes
// through Pop and Push, so the stack's trace shows it.
void WordActions::swap(Calc& c, const Word& w) {
  if (!c.needValues(w, 2)) return;
  double b = c.stack.Pop();
  double a = c.stack.Pop();
  c.stack.Push(b);
  c.stack.Push(a);
}
void WordActions::dup(Calc& c, const Word& w) {
  if (!c.needValues(w, 1)) return;
  c.stack.Push(c.stack.Last());
}
void WordActions::drop(Calc& c, const Word& w) {
  if (!c.needValues(w, 1)) return;
  c.stack.Shift();
}
void WordActions::over(Calc& c, const Word& w) {
  if (!c.needValues(w, 2)) return;
  const Values& values = c.stack.values();
  c.stack.Push(values[values.size() - 2]);
}
void WordActions::rot(Calc& c, const Word& w) {
  if (!c.needValues(w, 3)) return;
  double top = c.stack.Pop();
  double middle = c.stack.Pop();
  double third = c.stack.Pop();
  c.stack.Push(middle);
  c.stack.Push(top);
  c.stack.Push(third);
}

}  // namespace kalk
