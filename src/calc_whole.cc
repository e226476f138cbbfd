// The actions of the whole-number words: the display modes in other bases,
// and the words whose arithmetic is in intmath.h.
#include <string>

#include "calc.h"
#include "intmath.h"
#include "vocab.h"

namespace kalk {

void WordActions::hex(Calc& c, const Word&) { c.changeDisplay({Display::kHex, 0}); }
void WordActions::oct(Calc& c, const Word&) { c.changeDisplay({Display::kOctal, 0}); }
void WordActions::bin(Calc& c, const Word&) { c.changeDisplay({Display::kBinary, 0}); }

// The operands are checked before anything changes: a refused word leaves
// the stack, its backup and the history as they were.
void WordActions::whole(Calc& c, const Word& w) {
  const std::size_t n = w.operands;
  if (c.stack.Len() < n) {
    c.needValues(w, n);  // says what is missing
    return;
  }
  const Values& values = c.stack.values();
  const double b = values.back();
  const double a = n == 2 ? values[values.size() - 2] : 0;
  const WholeResult r = n == 2 ? w.whole2(a, b) : w.whole1(b);
  if (r.error != WholeError::kNone) {
    switch (r.error) {
      case WholeError::kNone:
      case WholeError::kOperands: c.failWord(w.name, {" needs ", w.needs}); break;
      case WholeError::kBeyond64: c.failWord(w.name, {" result does not fit in 64 bits"}); break;
      case WholeError::kInexact:
        c.failWord(w.name, {" result has more than 53 significant bits"});
        break;
    }
    return;
  }
  c.stack.Backup();
  c.noteLastX(n);
  c.stack.Pop();
  if (n == 2) {
    c.stack.Pop();
    c.history.AddText(w.history, {a, b, r.value});
  } else {
    c.history.AddText(w.history, {b, r.value});
  }
  c.stack.Push(r.value);
  c.Result();
}

}  // namespace kalk
