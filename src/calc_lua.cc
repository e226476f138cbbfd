// Applying script functions to the stack.
#include <cstdio>

#include "calc.h"
#include "interpreter.h"

namespace kalk {

// `count` is the one read of the registry for this token: a call may
// register the name anew, and the values taken must match those passed.
void Calc::luafunc(std::string_view funcname, std::int64_t count) {
  std::vector<double> args;
  switch (count) {
    case -1: args = stack.All(); break;
    case 1: args.push_back(stack.Last()); break;
    case 2:
      // Missing operands count as 0, as for the math functions.
      args = stack.LastTwo();
      args.resize(2, 0.0);
      break;
    default: Fail(kBadCount); return;
  }

  CallResult r = interpreter->Call(funcname, count, args);
  if (!r.ok) {
    Fail(r.error);
    return;
  }

  stack.Backup();
  noteLastX(1);
  if (count == -1) {
    stack.Clear();
    history.AddCall(funcname, {}, r.value);
  } else if (count == 1) {
    const double x = stack.Pop();
    history.AddCall(funcname, {x}, r.value);
  } else {
    const double top = stack.Pop();
    const double below = stack.Pop();
    history.AddCall(funcname, {top, below}, r.value);
  }
  stack.Push(r.value);
  Result();
}

}  // namespace kalk
