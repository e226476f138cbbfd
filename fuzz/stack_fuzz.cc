// Fuzzes the stack, whose backup shares the live values instead of copying
// them, against a plain model: two vectors and two counters, changed the way
// the operations are described. Each input byte picks an operation. Buffers
// that a batch fold hands out are kept, as the calculation history keeps
// them, and must never change afterwards; the newest one at least lives on,
// since the backup reads it until the next backup. The level moves of the
// stack words run both ways, traced and at once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "stack.h"

namespace {

struct Model {
  std::vector<double> live, backup;
  std::int64_t rev = 0, backuprev = 0;

  double pop() {
    if (live.empty()) return 0;
    double v = live.back();
    live.pop_back();
    ++rev;
    return v;
  }
  void push(double x) {
    live.push_back(x);
    ++rev;
  }
};

[[noreturn]] void fail(const char* what, std::size_t step) {
  std::fprintf(stderr, "%s after operation %zu\n", what, step);
  std::abort();
}

// The fold's step: a sum that stops, as a division by zero does, on a zero
// right operand.
// Element-wise, so that the stack may keep its values in any vector type.
template <typename A, typename B>
bool same(const A& a, const B& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool step(double a, double b, double* x) {
  if (b == 0) return false;
  *x = a + b;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) std::abort();
  {
    kalk::Stack stack(null);
    Model model;
    struct Kept {
      kalk::SharedValues buffer;
      kalk::Values copy;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t op = data[i];
      switch (op % 12) {
        case 0:
        case 1: {  // numbers often, so that the stack grows
          const double x = op / 12;
          stack.Push(x);
          model.push(x);
          break;
        }
        case 2:
          if (stack.Pop() != model.pop()) fail("Pop gave another value", i);
          break;
        case 3:
          stack.Shift();
          if (!model.live.empty()) model.live.pop_back();
          break;
        case 4: {
          std::vector<double> want;
          if (!model.live.empty()) {
            const double t = model.pop();
            want.push_back(t);
            if (!model.live.empty()) want.push_back(model.live.back());
            model.push(t);
          }
          if (!same(stack.LastTwo(), want)) fail("LastTwo gave other values", i);
          break;
        }
        case 5:
          stack.Clear();
          model.live.clear();
          break;
        case 6:
          stack.Backup();
          model.backup = model.live;
          model.backuprev = model.rev;
          break;
        case 7:
          stack.Restore();
          if (model.rev != 0) {
            model.rev = model.backuprev;
            model.live = model.backup;
          }
          break;
        case 8:
          stack.Reverse();
          std::reverse(model.live.begin(), model.live.end());
          break;
        case 9: {  // a batch fold, right after its backup
          stack.Backup();
          model.backup = model.live;
          model.backuprev = model.rev;
          std::vector<double> read;
          if (model.live.size() >= 2) {
            double b = model.pop();
            read.push_back(b);
            while (model.live.size() >= 1) {
              const double a = model.pop();
              read.push_back(a);
              double x;
              if (!step(a, b, &x)) break;
              model.push(x);
              if (model.live.size() == 1) break;
              b = model.pop();
            }
          }
          auto buffer = stack.FoldAll(step);
          if (read.empty() != (buffer == nullptr)) fail("FoldAll ran on the wrong depth", i);
          if (buffer != nullptr) {
            if (buffer->size() < read.size() ||
                !std::equal(read.begin(), read.end(), buffer->begin())) {
              fail("FoldAll read other values", i);
            }
            if (kept.size() < 4) {
              Kept k;
              k.copy.assign(buffer->begin(), buffer->end());
              k.buffer = std::move(buffer);
              kept.push_back(std::move(k));
            }
            // Otherwise this handle goes now: the backup must not need it.
          }
          break;
        }
        case 10: {  // drained by an aggregate, right after its backup
          stack.Backup();
          model.backup = model.live;
          model.backuprev = model.rev;
          std::vector<double> want(model.live.rbegin(), model.live.rend());
          model.rev += static_cast<std::int64_t>(model.live.size());
          model.live.clear();
          const kalk::Values& got = stack.Drain();
          if (got.size() < want.size() || !std::equal(want.begin(), want.end(), got.begin())) {
            fail("Drain gave other values", i);
          }
          break;
        }
        case 11: {  // a move among the levels, traced or at once
          const std::size_t depth = model.live.size();
          const int kind = op / 12 % 5;
          const std::size_t min = kind < 3 ? 1 : 0;
          if (depth < min) break;
          const std::size_t n = min + op / 60 % (depth - min + 1);
          std::vector<double>& v = model.live;
          const auto first = v.end() - static_cast<std::ptrdiff_t>(n);
          stack.debug = i % 2 == 0;
          switch (kind) {
            case 0:
              stack.Pick(n);
              model.push(*first);
              break;
            case 1:
              stack.Roll(n);
              std::rotate(first, first + 1, v.end());
              model.rev += 2 * static_cast<std::int64_t>(n);
              break;
            case 2:
              stack.RollDown(n);
              std::rotate(first, v.end() - 1, v.end());
              model.rev += 2 * static_cast<std::int64_t>(n);
              break;
            case 3:
              stack.DupN(n);
              for (std::size_t k = depth - n; k < depth; ++k) model.push(v[k]);
              break;
            case 4:
              stack.DropN(n);
              v.resize(depth - n);
              break;
          }
          stack.debug = false;
          break;
        }
      }
      if (!same(stack.All(), model.live)) fail("stack differs", i);
      if (stack.Len() != model.live.size()) fail("Len differs", i);
      if (stack.Last() != (model.live.empty() ? 0 : model.live.back())) fail("Last differs", i);
      if (stack.rev != model.rev || stack.backuprev != model.backuprev) fail("revision differs", i);
      kalk::Values backup = stack.BackupValues();
      if (!std::equal(backup.begin(), backup.end(), model.backup.begin(), model.backup.end())) {
        fail("backup differs", i);
      }
      for (const Kept& k : kept) {
        if (!same(*k.buffer, k.copy)) fail("a kept fold buffer changed", i);
      }
    }
  }
  std::fclose(null);
  return 0;
}
