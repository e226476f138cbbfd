#include "calc.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "escape.h"
#include "interpreter.h"
#include "number_print.h"
#include "number_read.h"
#include "report.h"
#include "stats.h"
#include "text.h"
#include "vocab.h"

namespace kalk {

namespace {

// The token as a failure message shows it. It comes from the input, so bytes
// that a terminal would act on are escaped, and a token of megabytes shows
// its start.
void appendPlace(std::string* out, std::string_view token) {
  constexpr std::size_t kShown = 60;
  std::string_view shown = token;
  if (shown.size() > kShown + 4) {
    std::size_t end = 0;
    while (end + text::CharLength(token, end) <= kShown) end += text::CharLength(token, end);
    shown = token.substr(0, end);
  }
  text::AppendEscaped(out, shown, 0);
  if (shown.size() < token.size()) out->append("...");
  out->append(": ");
}

}  // namespace

// ---------------------------------------------------------------------------
// The calculator

Calc::Calc(Sink output, const FuncRegistry* functions)
    : stack(output), registry(functions), out(output), err_(output) {}

std::vector<std::string> Calc::CompletionNames() const {
  std::vector<std::string> names;
  for (const auto& entry : registers.All()) names.push_back("@" + entry.first);
  if (registry == nullptr) return names;
  for (const LuaFunction* f : registry->Entries()) names.push_back(f->name);
  return names;
}

std::unique_ptr<Calc> NewCalc(Sink out, const FuncRegistry* registry) {
  return std::make_unique<Calc>(out, registry);
}

void Calc::Debug(std::string_view msg) {
  if (!debug) return;
  out.Trace("calc", msg);
}

void Calc::Fail(std::string_view message) {
  ++failures_;
  if (err_ != out) out.Flush();
  // One write, so that an unbuffered stream gets the line whole.
  std::string line;
  if (failures_count_) {
    if (line_number_) {
      line = "line ";
      line += std::to_string(line_number_());
      line += ": ";
    }
    if (!token_.empty()) appendPlace(&line, token_);
  }
  line += message;
  line.push_back('\n');
  err_.Write(line);
}

void Calc::SendFailuresTo(Sink err) {
  err_ = err;
  failures_count_ = true;
}

void Calc::ToggleDebug() {
  debug = !debug;
  stack.ToggleDebug();
  out.Write(debug ? "debugging set to true\n" : "debugging set to false\n");
}

void Calc::ToggleBatch() {
  batch = !batch;
  out.Write(batch ? "batchmode set to true\n" : "batchmode set to false\n");
}

std::string Calc::Prompt() const {
  std::string p = "kalk";
  if (batch) p += "->batch";
  if (debug) p += "->debug";
  switch (display.form) {
    case Display::kShortest: break;
    case Display::kFixed:
    case Display::kExponent:
    case Display::kEngineering:
      p += display.form == Display::kFixed      ? "->fix"
           : display.form == Display::kExponent ? "->sci"
                                                : "->eng";
      p += std::to_string(display.decimals);
      break;
    case Display::kHex: p += "->hex"; break;
    case Display::kOctal: p += "->oct"; break;
    case Display::kBinary: p += "->bin"; break;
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
    out.WriteShort(line, p);
    return v;
  }
  scratch_.clear();
  if (!stdin_) scratch_ = "= ";
  AppendDisplayed(&scratch_, v, display);
  scratch_.push_back('\n');
  out.Write(scratch_);
  return v;
}

namespace {

// A token that is no number and no word. A whole-number literal that a
// double cannot hold gets a message of its own: it is refused rather than
// rounded.
[[gnu::cold, gnu::noinline]] void failUnknown(Calc& c, std::string_view token) {
  if (IsInexactWholeLiteral(token)) {
    std::string message = "error: whole number ";
    message += token;
    message += " cannot be held exactly in a double";
    c.Fail(message);
    return;
  }
  c.Fail("unknown command or operator!");
}

}  // namespace

// Inlined into Eval: a call of its own would cost a sixth more instructions
// per line of "3 4 x" (33 of ~700).
[[gnu::always_inline]] inline Outcome Calc::evalWord(std::string_view token, Scripts scripts) {
  token_ = token;
  if (numbers_only) [[unlikely]] {
    Fail("error: not a number; -n takes numbers only");
    token_ = {};
    return Outcome::kRefused;
  }
  const Word* word = FindWord(token);
  const LuaFunction* script;
  if (word != nullptr && word->cls < WordClass::kFunction) {
    word->action(*this, *word);
  } else if (scripts.any && (script = registry->Find(token, scripts.generation)) != nullptr) {
    luafunc(token, script->numargs);
  } else if (word != nullptr) {
    word->action(*this, *word);
    if (quit_) {
      quit_ = false;
      token_ = {};
      return Outcome::kQuit;
    }
  } else if (!registerToken(token)) {
    failUnknown(*this, token);
  }
  token_ = {};
  return Outcome::kContinue;
}

// Inlined into Eval, whose try it runs in.
[[gnu::always_inline]] inline Outcome Calc::evalTokens(std::string_view line) {
  // Most lines start and end with a visible ASCII character, which leaves
  // nothing to trim: a call less per line.
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (line.empty()) return Outcome::kContinue;
  if (!visible(line.front()) || !visible(line.back())) line = text::Trim(line);
  // Script functions registered while this line runs count from the next line on.
  const bool scripts = interpreter != nullptr && registry != nullptr && !registry->empty();
  const Scripts known{scripts, scripts ? registry->generation() : 0};
  const char* const end = line.data() + line.size();
  for (const char* p = line.data(); p < end;) {
    if (text::IsSeparator(*p)) {
      ++p;
      continue;
    }
    double value;
    const Scanned token = ScanNumber({p, static_cast<std::size_t>(end - p)}, &value);
    if (token.number) {
      stack.Backup();
      stack.Push(value);
    } else if (const Outcome o = evalWord({p, token.length}, known); o != Outcome::kContinue) {
      return o;
    }
    p += token.length;
  }
  return Outcome::kContinue;
}

// Without the stack protector's check, which costs 6 instructions a line
// (2 % of a line of piped numbers) and guards nothing here: the one local
// that lives in memory is the double that ScanNumber writes.
[[gnu::no_stack_protector]] Outcome Calc::Eval(std::string_view line) {
  // Every allocation that input sizes (the stack, the history, a copy for a
  // statistic, a script's table) ends up here when it fails: nothing throws
  // past the evaluator, whatever the input. A try costs the loop nothing
  // until something throws.
  try {
    return evalTokens(line);
  } catch (const std::bad_alloc&) {
    return outOfMemory();
  } catch (const std::length_error&) {
    // A size past what a container can hold is memory that cannot be had.
    return outOfMemory();
  }
}

Outcome Calc::outOfMemory() {
  const std::size_t depth = stack.Len();
  // Building the message may need memory too; if even that fails, the
  // message comes without its place.
  try {
    std::string message = "error: out of memory, with ";
    message += std::to_string(depth);
    message += depth == 1 ? " value on the stack" : " values on the stack";
    Fail(message);
  } catch (const std::exception&) {
    ++failures_;
    out.Flush();
    err_.Write("error: out of memory\n");
  }
  token_ = {};
  return Outcome::kOutOfMemory;
}

// ---------------------------------------------------------------------------
// Basic operators

namespace {

// The debug line of one operator step. Out of line, so that the string's
// buffer puts the stack protector's check here rather than on every step of
// simple (6 instructions a result line).
[[gnu::noinline]] void traceStep(Calc& calc, double a, char op, double b) {
  std::string msg = "evaluating: ";
  AppendFixed(&msg, a, 2);
  msg.push_back(' ');
  msg.push_back(op);
  msg.push_back(' ');
  AppendFixed(&msg, b, 2);
  calc.Debug(msg);
}

}  // namespace

void Calc::simple(char op) {
  stack.Backup();
  noteLastX(2);
  if (batch && !debug && !stack.debug) {
    // Without traces the fold runs in one go and the history shares the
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
    if (read) history.AddFold(op, std::move(read), steps);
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
    if (debug) traceStep(*this, a, op, b);
    if (op == '/' && b == 0) {
      Fail("error: division by null!");
      return;
    }
    double x = ApplyOperator(op, a, b);
    stack.Push(x);
    history.AddStep(op, a, b);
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
    history.AddText(w.history, {v, r});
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
    history.AddText(w.history, {filled[0], filled[1], filled[2], filled[3]});
    stack.Push(r);
  } while (fold && stack.Len() > 1);
  Result();
}

void Calc::batchfunc(const Word& w, double p, bool pop_first) {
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
  std::span<const double> values = *popped;
  if (pop_first) values = values.subspan(1);
  double result = w.all(values, p);
  history.AddText(w.history, {result});
  stack.Push(result);
  Result();
}

// ---------------------------------------------------------------------------
// Commands

void Calc::help() {
  out.Write(HelpText());
  out.Write("\nLua functions:\n");
  if (registry == nullptr) return;
  std::vector<const LuaFunction*> entries = registry->Entries();
  std::sort(entries.begin(), entries.end(),
            [](const LuaFunction* a, const LuaFunction* b) { return a->name < b->name; });
  std::string line;
  for (const LuaFunction* f : entries) {
    line.clear();
    AppendHelpColumns(&line, f->name, f->help);
    line.push_back('\n');
    out.Write(line);
  }
}

void Calc::failWord(std::string_view word, std::initializer_list<std::string_view> parts) {
  std::string message = "error: ";
  message += word;
  for (std::string_view part : parts) message += part;
  Fail(message);
}

bool Calc::needValues(const Word& w, std::size_t n) {
  if (stack.Len() < n) {
    static constexpr std::string_view kCounts[] = {"", "a value", "two values", "three values"};
    failWord(w.name, {" needs ", kCounts[n], " on the stack"});
    return false;
  }
  stack.Backup();
  return true;
}

void Calc::setDisplay(const Word& w, Display::Form form) {
  const double n = stack.Last();
  if (stack.Len() == 0 || !(n >= 0 && n <= kMaxDecimals && n == std::floor(n))) {
    failWord(w.name, {" needs a whole number from 0 to 17 on the stack"});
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
void WordActions::aggregate(Calc& c, const Word& w) { c.batchfunc(w, w.value, false); }
void WordActions::help(Calc& c, const Word&) { c.help(); }
void WordActions::quit(Calc& c, const Word&) { c.quit_ = true; }
// The stack keeps one backup; the mode, lastx and the registers each keep
// their value before their last change and the number of the backup taken
// with it (Stack::backups), and go back only when that backup is the one
// restored: the last operation changed them.
void WordActions::undo(Calc& c, const Word&) {
  // At revision 0 the stack has nothing to restore, but after a display
  // word the mode still goes back.
  const bool display_word = c.display_backup_ != 0 && c.stack.backups == c.display_backup_;
  if (!c.stack.Restore() && !display_word) {
    c.Fail("error: stack is empty.");
    return;
  }
  if (display_word) c.display = c.display_before_;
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

// Statistics of the whole stack. summary and hist only look: the stack, its
// backup and the history stay as they were.
void WordActions::percentile(Calc& c, const Word& w) {
  const double n = c.stack.Last();
  if (c.stack.Len() == 0 || !(n >= 0 && n <= 100)) {
    c.Fail("error: perc needs a percentage from 0 to 100 on the stack");
    return;
  }
  c.batchfunc(w, n / 100, true);
}
void WordActions::summary(Calc& c, const Word&) {
  c.out.Write(SummaryText(Summarize(c.stack.values()), c.display));
}
void WordActions::hist(Calc& c, const Word& w) {
  if (c.stack.Len() == 0) {
    c.failWord(w.name, {" needs a value on the stack"});
    return;
  }
  const int columns = c.columns != nullptr ? c.columns() : 80;
  c.out.Write(HistogramText(MakeHistogram(c.stack.values()), columns, c.utf8));
}

}  // namespace kalk
