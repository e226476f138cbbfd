// The stack words that take a level or a count from the stack, depth, lastx,
// the named registers and the engineering form.
#include <cmath>
#include <cstdio>
#include <string>

#include "calc.h"
#include "vocab.h"

namespace kalk {

void Calc::moveLevels(const Word& w, std::size_t min, void (Stack::*move)(std::size_t)) {
  const std::size_t below = stack.Len() > 0 ? stack.Len() - 1 : 0;
  const double top = stack.Last();
  if (stack.Len() > 0 && top >= static_cast<double>(min) && top <= static_cast<double>(below) &&
      top == std::floor(top)) {
    stack.Backup();
    stack.Pop();
    (stack.*move)(static_cast<std::size_t>(top));
    return;
  }
  if (below >= min && stack.Len() > 0) {
    failWord(w.name, {" needs a whole number from ", std::to_string(min), " to ",
                      std::to_string(below), " on the stack"});
  } else {
    failWord(w.name, {" needs a number N and N values below it"});
  }
}

bool Calc::registerToken(std::string_view token) {
  if (token.size() < 2 || (token[0] != '=' && token[0] != '@')) return false;
  const std::string_view name = token.substr(1);
  if (!Registers::ValidName(name)) return false;
  if (token[0] == '=') {
    if (stack.Len() == 0) {
      failWord(token, {" needs a value on the stack"});
      return true;
    }
    // The stack stays as it is; the backup is there so that undo knows the
    // register's change.
    stack.Backup();
    registers.Store(name, stack.Last(), stack.backups);
    return true;
  }
  const double* value = registers.Find(name);
  if (value == nullptr) {
    Fail("error: register " + std::string(name) + " is not set");
    return true;
  }
  stack.Backup();
  stack.Push(*value);
  Result();
  return true;
}

// The level words print nothing and add no history line, as swap does.
void WordActions::pick(Calc& c, const Word& w) { c.moveLevels(w, 1, &Stack::Pick); }
void WordActions::roll(Calc& c, const Word& w) { c.moveLevels(w, 1, &Stack::Roll); }
void WordActions::rolld(Calc& c, const Word& w) { c.moveLevels(w, 1, &Stack::RollDown); }
void WordActions::dupn(Calc& c, const Word& w) { c.moveLevels(w, 0, &Stack::DupN); }
void WordActions::dropn(Calc& c, const Word& w) { c.moveLevels(w, 0, &Stack::DropN); }

void WordActions::depth(Calc& c, const Word&) {
  c.stack.Backup();
  c.stack.Push(static_cast<double>(c.stack.Len()));
  c.Result();
}

void WordActions::lastx(Calc& c, const Word& w) {
  if (!c.lastx.has_value()) {
    c.failWord(w.name, {" needs an earlier operator or function"});
    return;
  }
  c.stack.Backup();
  c.stack.Push(c.lastx.value());
  c.Result();
}

void WordActions::vars(Calc& c, const Word&) {
  std::string line;
  for (const auto& [name, value] : c.registers.All()) {
    line = name;
    line += " = ";
    AppendDisplayed(&line, value, c.display);
    line.push_back('\n');
    c.out.Write(line);
  }
}

void WordActions::eng(Calc& c, const Word& w) { c.setDisplay(w, Display::kEngineering); }

}  // namespace kalk
