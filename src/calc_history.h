// The calculation history: one line per operation, kept as compact records
// and turned into text only when "history" prints it.
// Main thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bigalloc.h"
#include "stack.h"

namespace kalk {

/// The result of a basic operator; the history recomputes steps with it.
inline double ApplyOperator(char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '/': return a / b;
    case '^': return std::pow(a, b);
    default: return a * b;  // '*' and 'x'
  }
}

/// Formats are string literals with %f, %c and %s. Records go one after the
/// other into blocks of bytes that never move: an operator step costs 18
/// bytes, a step that continues the newest run of steps 8, and a whole batch
/// fold taken from the stack nothing beyond the values it read.
class CalcHistory {
 public:
  CalcHistory() = default;
  CalcHistory(const CalcHistory&) = delete;
  CalcHistory& operator=(const CalcHistory&) = delete;

  /// Appends one line: %f takes the next of `values` (0 past the last), %c
  /// `op`, %s `name`. REQUIRES: `format` outlives the history; at most four
  /// values.
  void Add(const char* format, std::initializer_list<double> values, char op = 0,
           std::string_view name = {});
  /// Appends the line "a op b = x" of a basic operator. A step whose right
  /// operand is the previous step's result (a batch fold) joins its run.
  void AddStep(char op, double a, double b, double x);
  /// Appends the `steps` lines of a batch fold that read `values`. The
  /// history keeps the values for as long as it lives, also when there is no
  /// step, which is what the stack's backup needs of the owner.
  void AddRun(char op, FoldRead values, std::size_t steps);
  /// The number of lines.
  std::size_t size() const { return lines_; }
  /// Every line, oldest first, without line feeds.
  std::vector<std::string> Lines() const;
  /// Every line, oldest first, each followed by a line feed.
  void Print(std::FILE* out) const;

 private:
  enum class Kind : std::uint8_t {
    kStep,   ///< op, a, b: an operator step on its own
    kSteps,  ///< op, count, b, then count left operands: a run of steps
    kFold,   ///< op, index into folds_, count: a run that reads a fold's values
    kFormat  ///< op, value count, name index plus one (0: none), format, values
  };
  /// Memory from AllocateBig, so that big blocks get huge pages.
  struct FreeBlock {
    std::size_t size;
    void operator()(unsigned char* p) const { FreeBig(p, size); }
  };
  struct Block {
    std::unique_ptr<unsigned char[], FreeBlock> bytes;
    std::size_t used = 0;
    std::size_t room() const { return bytes.get_deleter().size - used; }
  };
  /// Blocks double from the first size to the last: a short run stays
  /// small, a long one takes few page faults.
  static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
  static constexpr std::size_t kLastBlock = std::size_t{8} << 20;

  /// Room for `size` more bytes of one record, in a new block if need be.
  unsigned char* append(std::size_t size);
  [[gnu::noinline]] void addBlock();
  /// Calls emit(line) for every line, reusing one buffer.
  template <typename Emit>
  void forEachLine(Emit emit) const;

  std::vector<Block> blocks_;
  std::vector<FoldRead> folds_;
  std::vector<std::string> names_;
  std::size_t lines_ = 0;
  /// Whether the newest record is a step or a run of steps, which a step
  /// may continue; the count of that run (null for a step), the op and the
  /// result of its last step.
  bool open_ = false;
  unsigned char* open_count_ = nullptr;
  char open_op_ = 0;
  double last_result_ = 0;
};

}  // namespace kalk
