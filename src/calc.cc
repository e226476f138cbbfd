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

// The token as a failure message shows it: from the input, so in the one
// safe form, and a token of megabytes shows its start.
void appendPlace(std::string* out, std::string_view token) {
  text::AppendShown(out, token, text::kQuotedMax);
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

void Calc::failAt(std::string_view token, std::string_view message) {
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
    if (!token.empty()) appendPlace(&line, token);
  }
  // The message may quote what came from outside (a Lua error text, a
  // literal): safe and bounded too, with a traceback's lines kept.
  text::AppendShown(&line, message, text::kMessageMax, true);
  line.push_back('\n');
  err_.Write(line);
}

void Calc::noteFirstWord(std::string_view token) {
  std::string& place = noted_words.first;
  if (line_number_) {
    place = "line ";
    place += std::to_string(line_number_());
    place += ": ";
  }
  appendPlace(&place, token);
  place.resize(place.size() - 2);  // the ": " after it
}

void Calc::failWord(std::string_view token, std::initializer_list<std::string_view> parts) {
  std::string message = "error: ";
  message += token;
  for (std::string_view part : parts) message += part;
  failAt(token, message);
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
  AppendModeTags(&p, modes);
  p += " [";
  p += std::to_string(stack.Len());
  if (debug) {
    p += "/rev";
    p += std::to_string(stack.rev);
  }
  p += "]\x1b[31m\xc2\xbb\x1b[0m ";
  return p;
}

// Without the stack protector's check, which would run for every result
// line: the one buffer is sized for the longest form WriteResult writes.
[[gnu::no_stack_protector]] void Calc::Result() {
  const double v = stack.Last();
  if (modes.display.form != Display::kShortest) [[unlikely]] {
    resultInMode(v);
    return;
  }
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
}

void Calc::resultInMode(double v) {
  scratch_.clear();
  if (!stdin_) scratch_ = "= ";
  AppendDisplayed(&scratch_, v, modes.display);
  scratch_.push_back('\n');
  out.Write(scratch_);
}

namespace {

// A token that is no number and no word. A whole-number literal that a
// double cannot hold gets a message of its own: it is refused rather than
// rounded.
[[gnu::cold, gnu::noinline]] std::string unknownMessage(std::string_view token) {
  if (IsInexactWholeLiteral(token)) {
    std::string message = "error: whole number ";
    text::AppendShown(&message, token, text::kQuotedMax);
    message += " cannot be held exactly in a double";
    return message;
  }
  return "unknown command or operator!";
}

}  // namespace

// Inlined into Eval: a call of its own costs a noticeable share of a short
// line of operators.
[[gnu::always_inline]] inline Outcome Calc::evalWord(std::string_view token, Scripts scripts) {
  if (data_words != DataWords::kRun) [[unlikely]] {
    if (data_words == DataWords::kRefuse) {
      failAt(token, "error: not a number; -n takes numbers only");
      return Outcome::kRefused;
    }
    if (noted_words.count++ == 0) noteFirstWord(token);
  }
  const Word* word = FindWord(token);
  if (word != nullptr && word->tried == Tried::kBeforeScripts) return run(*word, token);
  const LuaFunction* script;
  if (scripts.any && (script = registry->Find(token, scripts.generation)) != nullptr) {
    return run(ScriptWord(script->numargs), token);
  }
  if (word != nullptr) return run(*word, token);
  if ((word = RegisterWord(token)) != nullptr) return run(*word, token);
  failAt(token, unknownMessage(token));
  return Outcome::kContinue;
}

// Without the stack protector's check, which would run for every line of
// piped numbers and guards nothing here: the one local that lives in memory
// is the double that ScanNumber writes.
[[gnu::no_stack_protector]] Outcome Calc::Eval(std::string_view line) {
  // Most lines start and end with a visible ASCII character, which leaves
  // nothing to trim: a call less per line.
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (line.empty()) return Outcome::kContinue;
  if (!visible(line.front()) || !visible(line.back())) {
    line = text::Trim(line);
    if (line.empty()) return Outcome::kContinue;
  }
  // Script functions registered while this line runs count from the next line on.
  const bool scripts = interpreter != nullptr && registry != nullptr && !registry->empty();
  const Scripts known{scripts, scripts ? registry->generation() : 0};
  const char* const end = line.data() + line.size();
  // Every allocation that input sizes (the stack, the history, a copy for a
  // statistic, a script's table) ends up here when it fails, and so does a
  // size past what a container can hold: nothing throws past the evaluator,
  // whatever the input. The try costs the loop nothing until something
  // throws. A number that fails has changed nothing (Push grows first); a
  // word notes where it is, for the message and for what it must give back.
  try {
    // The line starts with a token, trimmed or not, and the separators are
    // skipped after each token: a line of one number takes no test of them.
    for (const char* p = line.data();;) {
      double value;
      const Scanned token = ScanNumber({p, static_cast<std::size_t>(end - p)}, &value);
      if (token.number) {
        // The stack's backup alone, not a whole undo record: a push changes
        // nothing else, and numbers are the hot path (undo.h).
        stack.Backup();
        stack.Push(value);
      } else {
        word_at_ = p;
        word_backups_ = stack.backups;
        const Outcome o = evalWord({p, token.length}, known);
        word_at_ = nullptr;
        if (o != Outcome::kContinue) return o;
      }
      p += token.length;
      while (p < end && text::IsSeparator(*p)) ++p;
      if (p >= end) break;
    }
  } catch (const std::bad_alloc&) {
    return outOfMemory(end);
  } catch (const std::length_error&) {
    return outOfMemory(end);
  }
  return Outcome::kContinue;
}

Outcome Calc::outOfMemory(const char* end) {
  std::string_view token;
  if (word_at_ != nullptr) {
    std::size_t length = 0;
    while (word_at_ + length < end && !text::IsSeparator(word_at_[length])) ++length;
    token = {word_at_, length};
    word_at_ = nullptr;
    // A word that took its record gives back what it changed, as undo does.
    if (word_backups_ != stack.backups) giveBackLast();
  }
  FailOutOfMemory(token);
  return Outcome::kOutOfMemory;
}

void Calc::giveBackLast() {
  if (stack.levels() > 1) {
    if (stack.CurrentBackup() != 0) undoLevel({});
  } else if (stack.rev != 0) {
    undo({});
  }
}

void Calc::GiveBackSince(std::uint64_t backups) {
  if (stack.levels() <= 1) return;
  while (stack.CurrentBackup() > backups) undoLevel({});
}

void Calc::FailOutOfMemory(std::string_view token) {
  const std::size_t depth = stack.Len();
  // The message may need memory too; if even that fails, it comes without
  // its place.
  try {
    std::string message = "error: out of memory, with ";
    message += std::to_string(depth);
    message += depth == 1 ? " value on the stack" : " values on the stack";
    failAt(token, message);
  } catch (const std::exception&) {
    ++failures_;
    out.Flush();
    err_.Write("error: out of memory\n");
  }
}

}  // namespace kalk
