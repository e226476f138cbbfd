// The dispatcher and the operations of the words: a row of the table
// (vocab.cc) goes through Calc::run, which checks its operands, takes one
// undo record when the row changes state, notes lastx, applies the row's
// operation and prints its result. Every word takes these steps in this
// order; the operations only compute, change the stack and write their
// history lines, which they alone know (a batch fold writes one per step).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calc.h"
#include "escape.h"
#include "interpreter.h"
#include "modes.h"
#include "number_print.h"
#include "report.h"
#include "stats.h"
#include "vocab.h"

namespace kalk {

// ---------------------------------------------------------------------------
// The operators

namespace {

// The debug line of one operator step. Out of line, so that the string's
// buffer puts the stack protector's check here rather than on every step of
// operate.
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

// Without traces a batch fold runs in one go and the history shares the
// values it read from the backup instead of copying them.
Calc::Done Calc::fold(char op, std::string_view token) {
  bool by_zero = false;
  std::size_t steps = 0;
  // A loop of its own for each operator, so that no step chooses the
  // operator again: a fold of a whole pipe's numbers runs a step per value.
  auto foldBy = [&]<char kOp>() {
    return stack.FoldAll([&](double a, double b, double* x) {
      if (kOp == '/' && b == 0) {
        by_zero = true;
        return false;
      }
      *x = ApplyOperator(kOp, a, b);
      ++steps;
      return true;
    });
  };
  SharedValues read;
  switch (op) {
    case '+': read = foldBy.operator()<'+'>(); break;
    case '-': read = foldBy.operator()<'-'>(); break;
    case '/': read = foldBy.operator()<'/'>(); break;
    case '^': read = foldBy.operator()<'^'>(); break;
    default: read = foldBy.operator()<'x'>(); break;  // '*' and 'x'
  }
  if (read) history.AddFold(op, std::move(read), steps);
  if (by_zero) {
    failAt(token, "error: division by null!");
    return Done::kSilent;
  }
  return Done::kPrint;
}

// Inlined into the dispatcher's short path for the operators: a call of its
// own would cost a noticeable share of a line of "3 4 x".
[[gnu::always_inline]] inline Calc::Done Calc::operate(char op, std::string_view token) {
  if (batch && !debug && !stack.debug) return fold(op, token);
  while (stack.Len() > 1) {
    double b = stack.Pop();
    double a = stack.Pop();
    if (debug) traceStep(*this, a, op, b);
    if (op == '/' && b == 0) {
      failAt(token, "error: division by null!");
      return Done::kSilent;
    }
    double x = ApplyOperator(op, a, b);
    stack.Push(x);
    history.AddStep(op, a, b);
    if (!batch) break;
  }
  return Done::kPrint;
}

// ---------------------------------------------------------------------------
// The dispatcher

namespace {

constexpr std::string_view kCounts[] = {"", "a value", "two values", "three values"};

constexpr std::uint32_t bit(Op op) { return std::uint32_t{1} << static_cast<int>(op); }
// The operations whose check reads more than the number of values.
constexpr std::uint32_t kChecked = bit(Op::kAggregate) | bit(Op::kPercentile) | bit(Op::kFraction) |
                                   bit(Op::kWhole) | bit(Op::kLevel) | bit(Op::kMode) |
                                   bit(Op::kCommand) | bit(Op::kScript) | bit(Op::kRecall);

// Whether `x` is a whole number from `min` to `max`.
bool wholeIn(double x, double min, double max) {
  return x >= min && x <= max && x == std::floor(x);
}

}  // namespace

bool Calc::unreadInput(std::string_view token) {
  if (unread_input.empty()) return false;
  failAt(token, unread_input);
  return true;
}

void Calc::failNeeds(std::string_view token, std::size_t n) {
  if (n < std::size(kCounts)) {
    failWord(token, {" needs ", kCounts[n], " on the stack"});
    return;
  }
  failWord(token, {" needs ", std::to_string(n), " values on the stack"});
}

// Each part of the record that its word may change: the row says which.
inline void Calc::record(const Word& w, bool may_set_modes) {
  stack.Backup();
  undo_.backup = stack.backups;
  undo_.word = &w;
  undo_.lastx = lastx;
  // "N show" changes a mode too.
  if (may_set_modes && (w.op == Op::kMode || w.op == Op::kCommand)) undo_.modes = modes;
}

// The steps are spelled out here for every word. The operators, the
// commonest words by far (millions of piped lines of "3 4 x"), take them
// with what their rows say known in advance: no check, a record, lastx from
// two values (vocab.cc holds every operator's row to that).
Outcome Calc::run(const Word& w, std::string_view token) {
  if (w.op == Op::kOperator) [[likely]] {
    record(w, false);
    if (stack.Len() >= 2) lastx.Set(stack.values().back());
    if (operate(w.name[0], token) == Done::kPrint) Result();
    return Outcome::kContinue;
  }
  if (stack.Len() < w.operands) [[unlikely]] {
    // hist needs a value; where data was left unread, the need is that.
    const bool hist = w.op == Op::kCommand && w.command == Command::kHist;
    if (!(hist && stack.Len() == 0 && unreadInput(token))) failNeeds(token, w.operands);
    return Outcome::kContinue;
  }
  double value = 0;
  if (kChecked & bit(w.op)) {
    const Checked checked = check(w, token);
    if (!checked.ok) return Outcome::kContinue;
    value = checked.value;
  }
  if (w.changes) record(w);
  if (w.consumes != 0 && stack.Len() >= w.consumes) lastx.Set(stack.values().back());
  const Done done = apply(w, token, value);
  if (done == Done::kPrint) Result();
  return done == Done::kQuit ? Outcome::kQuit : Outcome::kContinue;
}

Calc::Checked Calc::check(const Word& w, std::string_view token) {
  constexpr Checked kRefused = {false, 0};
  const double top = stack.Last();
  switch (w.op) {
    case Op::kPercentile:
      if (stack.Len() == 0 || !(top >= 0 && top <= 100)) {
        failWord(token, {" needs a percentage from 0 to 100 on the stack"});
        return kRefused;
      }
      if (stack.Len() == 1 && unreadInput(token)) return kRefused;
      // The percentage itself, so that the rank is rounded once.
      return {true, top};
    case Op::kFraction:
      if (stack.Len() == 0 || !(top >= 0 && top < 0.5)) {
        failWord(token, {" needs a fraction from 0 to under 0.5 on the stack"});
        return kRefused;
      }
      if (stack.Len() == 1 && unreadInput(token)) return kRefused;
      return {true, top};
    case Op::kAggregate:
      if (stack.Len() == 0 && unreadInput(token)) return kRefused;
      return {true, 0};
    case Op::kWhole: {
      const Values& values = stack.values();
      const double a = w.operands == 2 ? values[values.size() - 2] : 0;
      const WholeResult r = w.operands == 2 ? w.whole2(a, top) : w.whole1(top);
      switch (r.error) {
        case WholeError::kNone: return {true, r.value};
        case WholeError::kOperands: failWord(token, {" needs ", w.needs}); break;
        case WholeError::kBeyond64: failWord(token, {" result does not fit in 64 bits"}); break;
        case WholeError::kInexact:
          failWord(token, {" result has more than 53 significant bits"});
          break;
      }
      return kRefused;
    }
    case Op::kLevel: {
      const std::size_t below = stack.Len() > 0 ? stack.Len() - 1 : 0;
      if (stack.Len() > 0 && wholeIn(top, w.least, static_cast<double>(below))) return {true, top};
      if (below >= w.least && stack.Len() > 0) {
        failWord(token, {" needs a whole number from ", std::to_string(w.least), " to ",
                         std::to_string(below), " on the stack"});
      } else {
        failWord(token, {" needs a number N and N values below it"});
      }
      return kRefused;
    }
    case Op::kMode: {
      const Mode& mode = kModes[w.mode];
      if (!mode.takes_n) return {true, 0};
      if (stack.Len() > 0 && wholeIn(top, mode.min, mode.max)) return {true, top};
      failWord(token, {" needs a whole number from ", std::to_string(mode.min), " to ",
                       std::to_string(mode.max), " on the stack"});
      return kRefused;
    }
    case Op::kCommand:
      if (w.command == Command::kSummary && stack.Len() == 0 && unreadInput(token)) return kRefused;
      if (w.command == Command::kLastX && !lastx.has_value()) {
        failWord(token, {" needs an earlier operator or function"});
        return kRefused;
      }
      if (w.command == Command::kShow) {
        if (stack.Len() > 0 && wholeIn(top, 0, kMaxShown)) return {true, top};
        failWord(token,
                 {" needs a whole number from 0 to ", std::to_string(kMaxShown), " on the stack"});
        return kRefused;
      }
      return {true, 0};
    case Op::kScript: {
      // The call is the check: only its success tells whether the word
      // applies. The row's count is the one read of the registry for this
      // token: a call may register the name anew, and the values taken must
      // match those passed.
      const auto count = static_cast<std::int64_t>(w.value);
      std::vector<double> args;
      switch (count) {
        case -1: args = stack.All(); break;
        case 1: args.push_back(top); break;
        case 2:
          // Missing operands count as 0, as for the math functions.
          args = stack.LastTwo();
          args.resize(2, 0.0);
          break;
        default: {
          if (!CallableCount(count)) {
            failAt(token, kBadCount);
            return kRefused;
          }
          // A list of the top values, bottom first; too few is refused as
          // the stack words refuse, before the call.
          const auto n = static_cast<std::size_t>(count);
          if (stack.Len() < n) {
            failNeeds(token, n);
            return kRefused;
          }
          const Values& values = stack.values();
          args.assign(values.end() - static_cast<std::ptrdiff_t>(n), values.end());
          break;
        }
      }
      CallResult r = interpreter->Call(token, count, args);
      if (!r.ok) {
        failAt(token, r.error);
        return kRefused;
      }
      return {true, r.value};
    }
    case Op::kRecall: {
      const double* value = registers.Find(token.substr(1));
      if (value == nullptr) {
        failAt(token, "error: register " + std::string(token.substr(1)) + " is not set");
        return kRefused;
      }
      return {true, *value};
    }
    default: return {true, 0};
  }
}

Calc::Done Calc::apply(const Word& w, std::string_view token, double value) {
  if (w.op == Op::kCommand && w.command == Command::kShow) {
    stack.Pop();
    modes.shown = static_cast<std::uint8_t>(value);
    return Done::kSilent;
  }
  switch (w.op) {
    case Op::kOperator: break;  // run takes them itself
    case Op::kConstant: stack.Push(w.value); return Done::kSilent;
    case Op::kUnary:
    case Op::kBinary: math(w); return Done::kPrint;
    case Op::kAggregate: aggregate(w, w.value, false); return Done::kPrint;
    case Op::kPercentile:
    case Op::kFraction: aggregate(w, value, true); return Done::kPrint;
    case Op::kWhole: {
      const double b = stack.Pop();
      if (w.operands == 2) {
        const double a = stack.Pop();
        history.AddText(w.history, {a, b, value});
      } else {
        history.AddText(w.history, {b, value});
      }
      stack.Push(value);
      return Done::kPrint;
    }
    case Op::kMove: w.move(stack); return Done::kSilent;
    case Op::kLevel:
      stack.Pop();
      w.level(stack, static_cast<std::size_t>(value));
      return Done::kSilent;
    case Op::kMode: {
      const Mode& mode = kModes[w.mode];
      modes = ModesAfter(mode, modes, static_cast<int>(value));
      if (mode.takes_n) stack.Pop();
      return Done::kSilent;
    }
    case Op::kCommand: return command(w, token);
    case Op::kScript:
      if (w.value == -1) {
        stack.Clear();
        history.AddCall(token, {}, value);
      } else if (w.value == 1) {
        const double x = stack.Pop();
        history.AddCall(token, {x}, value);
      } else if (w.value == 2) {
        const double top = stack.Pop();
        const double below = stack.Pop();
        history.AddCall(token, {top, below}, value);
      } else {
        // The list, bottom first, as the function took it.
        const auto n = static_cast<std::size_t>(w.value);
        const Values& values = stack.values();
        const std::vector<double> taken(values.end() - static_cast<std::ptrdiff_t>(n),
                                        values.end());
        for (std::size_t k = 0; k < n; ++k) stack.Pop();
        history.AddCall(token, taken, value);
      }
      stack.Push(value);
      return Done::kPrint;
    case Op::kStore: {
      // The stack stays as it is; the record keeps what the register held.
      const std::string_view name = token.substr(1);
      const double* before = registers.Find(name);
      undo_.register_name.assign(name);
      undo_.register_before = before != nullptr ? std::optional<double>(*before) : std::nullopt;
      registers.Set(name, stack.Last());
      return Done::kSilent;
    }
    case Op::kRecall: stack.Push(value); return Done::kPrint;
  }
  return Done::kSilent;
}

Calc::Done Calc::command(const Word& w, std::string_view token) {
  switch (w.command) {
    case Command::kNone: break;
    case Command::kHelp: help(); break;
    case Command::kDump: stack.Dump(modes.display); break;
    case Command::kHistory: history.Print(out); break;
    case Command::kVars: {
      std::string line;
      for (const auto& [name, v] : registers.All()) {
        line = name;
        line += " = ";
        AppendDisplayed(&line, v, modes.display);
        line.push_back('\n');
        out.Write(line);
      }
      break;
    }
    case Command::kSummary:
      out.Write(SummaryText(Summarize(stack.values()), modes.display, skipped_missing));
      break;
    case Command::kHist: {
      const int columns_now = columns != nullptr ? columns() : 80;
      const Histogram h =
          hist_bins == 0 ? MakeHistogram(stack.values()) : MakeHistogram(stack.values(), hist_bins);
      out.Write(HistogramText(h, columns_now, utf8));
      break;
    }
    case Command::kDebug: ToggleDebug(); break;
    case Command::kUndebug: debug = false; break;
    case Command::kBatch: ToggleBatch(); break;
    case Command::kUndo:
      if (stack.levels() > 1) {
        undoLevel(token);
      } else {
        undo(token);
      }
      break;
    case Command::kRedo: redo(token); break;
    case Command::kShow: break;  // apply takes it, with its N
    case Command::kQuit: return Done::kQuit;
    case Command::kDepth: stack.Push(static_cast<double>(stack.Len())); return Done::kPrint;
    case Command::kLastX: stack.Push(lastx.value()); return Done::kPrint;
  }
  return Done::kSilent;
}

// The record gives back everything its word changed. A record that no
// longer matches the stack's backup was followed by a number's push, which
// changed the stack alone.
void Calc::undo(std::string_view token) {
  const bool covered = undo_.word != nullptr && undo_.backup == stack.backups;
  // At revision 0 the stack has nothing to give back, but after a display
  // mode's word the mode still goes back.
  if (!stack.Restore() && !(covered && undo_.word->op == Op::kMode)) {
    failAt(token, "error: stack is empty.");
    return;
  }
  if (covered) giveBack(undo_);
}

void Calc::giveBack(const UndoRecord& r) {
  // The record holds the modes of the words that may change them.
  if (r.word->op == Op::kMode || r.word->op == Op::kCommand) modes = r.modes;
  lastx = r.lastx;
  if (r.word->op == Op::kStore) {
    if (r.register_before) {
      registers.Set(r.register_name, *r.register_before);
    } else {
      registers.Erase(r.register_name);
    }
  }
}

// ---------------------------------------------------------------------------
// More than one undo record. The stack keeps its backups (Stack::SetLevels)
// and this the records that go with them, in step: each record names the
// backup it was taken with, and a backup without one was a number's push.

void Calc::SetUndoLevels(std::size_t n) {
  stack.SetLevels(n);
  stack.SetLevelHook(n > 1 ? keepRecord : nullptr, this);
}

inline void Calc::keepCurrentRecord() {
  const std::uint64_t current = stack.CurrentBackup();
  if (current == 0) return;
  UndoRecord kept = undo_.backup == current ? undo_ : UndoRecord{};
  kept.backup = current;
  older_records_.push_back(std::move(kept));
}

void Calc::keepRecord(void* calc) {
  Calc& c = *static_cast<Calc*>(calc);
  if (c.stack.CurrentBackup() != 0) {
    c.keepCurrentRecord();
    if (c.older_records_.size() >= c.stack.levels()) c.older_records_.pop_front();
  }
  c.redo_records_.clear();
}

void Calc::undoLevel(std::string_view token) {
  const std::uint64_t current = stack.CurrentBackup();
  if (current == 0) {
    failAt(token, "error: nothing to undo");
    return;
  }
  const bool covered = undo_.word != nullptr && undo_.backup == current;
  Redone left{covered ? undo_ : UndoRecord{}, modes, lastx};
  left.record.backup = current;
  if (covered && undo_.word->op == Op::kStore) {
    const double* after = registers.Find(undo_.register_name);
    left.register_after = after != nullptr ? *after : 0;
  }
  stack.Restore();
  if (covered) giveBack(undo_);
  redo_records_.push_back(std::move(left));
  // The record of the backup that is current now, if it has one.
  const std::uint64_t now = stack.CurrentBackup();
  while (!older_records_.empty() && older_records_.back().backup > now) older_records_.pop_back();
  undo_ = UndoRecord{};
  if (!older_records_.empty() && older_records_.back().backup == now) {
    undo_ = std::move(older_records_.back());
    older_records_.pop_back();
  }
}

void Calc::redo(std::string_view token) {
  if (redo_records_.empty()) {
    failAt(token, "error: nothing to redo");
    return;
  }
  // The current record joins the older ones, as the stack's backup does.
  keepCurrentRecord();
  Redone again = std::move(redo_records_.back());
  redo_records_.pop_back();
  stack.Redo();
  undo_ = std::move(again.record);
  modes = again.modes;
  lastx = again.lastx;
  if (undo_.word != nullptr && undo_.word->op == Op::kStore) {
    registers.Set(undo_.register_name, again.register_after);
  }
}

// ---------------------------------------------------------------------------
// The other operations

void Calc::math(const Word& w) {
  if (stack.Len() == 0) return;
  if (w.one != nullptr) {
    double v = stack.Pop();
    double r = modes.degrees && w.one_in_degrees != nullptr ? w.one_in_degrees(v) : w.one(v);
    history.AddText(w.history, {v, r});
    stack.Push(r);
    return;
  }
  const bool fold = batch && w.folds;
  double (*two)(double, double) =
      modes.degrees && w.two_in_degrees != nullptr ? w.two_in_degrees : w.two;
  do {
    double b = stack.Pop();
    double a = stack.Pop();
    double r = two(a, b);
    double filled[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4 && w.fill[k] != '\0'; ++k) {
      filled[k] = w.fill[k] == 'a' ? a : w.fill[k] == 'b' ? b : r;
    }
    history.AddText(w.history, {filled[0], filled[1], filled[2], filled[3]});
    stack.Push(r);
  } while (fold && stack.Len() > 1);
}

void Calc::aggregate(const Word& w, double p, bool pop_first) {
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
}

void Calc::help() {
  out.Write(HelpText());
  out.Write("\nLua functions:\n");
  if (registry == nullptr) {
    out.Write(MoreHelpText());
    return;
  }
  std::vector<const LuaFunction*> entries = registry->Entries();
  std::sort(entries.begin(), entries.end(),
            [](const LuaFunction* a, const LuaFunction* b) { return a->name < b->name; });
  std::string line;
  for (const LuaFunction* f : entries) {
    line.clear();
    // Both come from the script: in the one safe form.
    AppendHelpColumns(&line, text::Shown(f->name, text::kQuotedMax),
                      text::Shown(f->help, text::kMessageMax));
    line.push_back('\n');
    out.Write(line);
  }
  out.Write(MoreHelpText());
}

}  // namespace kalk
