#include "calc_history.h"

#include <algorithm>
#include <cstring>

#include "number.h"

namespace kalk {

namespace {

// Records are packed without padding; fields are copied in and out.
template <typename T>
unsigned char* put(unsigned char* p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

template <typename T>
const unsigned char* get(const unsigned char* p, T* value) {
  std::memcpy(value, p, sizeof *value);
  return p + sizeof *value;
}

constexpr std::size_t kStepsHeader = 1 + 1 + sizeof(std::uint32_t) + sizeof(double);
constexpr std::uint32_t kMaxCount = 0xFFFFFFFF;

}  // namespace

void CalcHistory::addBlock() {
  const std::size_t bytes = blocks_.empty()
                                ? kFirstBlock
                                : std::min(2 * blocks_.back().bytes.get_deleter().size, kLastBlock);
  Block block;
  block.bytes = {static_cast<unsigned char*>(AllocateBig(bytes)), FreeBlock{bytes}};
  blocks_.push_back(std::move(block));
}

inline unsigned char* CalcHistory::append(std::size_t size) {
  if (blocks_.empty() || blocks_.back().room() < size) addBlock();
  Block& block = blocks_.back();
  unsigned char* p = block.bytes.get() + block.used;
  block.used += size;
  return p;
}

void CalcHistory::Add(const char* format, std::initializer_list<double> values, char op,
                      std::string_view name) {
  std::uint32_t name_index = 0;
  if (!name.empty()) {
    std::size_t k = 0;
    while (k < names_.size() && names_[k] != name) ++k;
    if (k == names_.size()) names_.emplace_back(name);
    name_index = static_cast<std::uint32_t>(k + 1);
  }
  const auto count = static_cast<std::uint8_t>(values.size() < 4 ? values.size() : 4);
  unsigned char* p = append(1 + 1 + 1 + sizeof name_index + sizeof format + count * sizeof(double));
  p = put(p, Kind::kFormat);
  p = put(p, op);
  p = put(p, count);
  p = put(p, name_index);
  p = put(p, format);
  for (std::size_t i = 0; i < count; ++i) p = put(p, values.begin()[i]);
  open_ = false;
  open_count_ = nullptr;
  ++lines_;
}

void CalcHistory::AddStep(char op, double a, double b, double x) {
  ++lines_;
  // The printed line depends only on a, op and b, and x is recomputed from
  // them, so any step whose right operand is the newest step's result can
  // join it: its left operand goes right after the run, in the same block.
  const bool continues = open_ && open_op_ == op && std::memcmp(&last_result_, &b, sizeof b) == 0;
  last_result_ = x;
  open_op_ = op;
  open_ = true;
  if (continues && open_count_ != nullptr && blocks_.back().room() >= sizeof a) {
    std::uint32_t count;
    get(open_count_, &count);
    if (count < kMaxCount) {
      put(append(sizeof a), a);
      put(open_count_, count + 1);
      return;
    }
  }
  if (continues) {
    // A run from here on, also when the newest one is full or a lone step:
    // it starts from the same right operand, so the lines stay the same.
    unsigned char* p = append(kStepsHeader + sizeof a);
    p = put(p, Kind::kSteps);
    p = put(p, op);
    open_count_ = p;
    p = put(p, std::uint32_t{1});
    p = put(p, b);
    put(p, a);
    return;
  }
  unsigned char* p = append(1 + 1 + 2 * sizeof(double));
  p = put(p, Kind::kStep);
  p = put(p, op);
  p = put(p, a);
  put(p, b);
  open_count_ = nullptr;
}

void CalcHistory::AddRun(char op, FoldRead values, std::size_t steps) {
  folds_.push_back(std::move(values));
  if (steps == 0) return;
  const std::uint64_t index = folds_.size() - 1;
  unsigned char* p = append(1 + 1 + sizeof index + sizeof(std::uint64_t));
  p = put(p, Kind::kFold);
  p = put(p, op);
  p = put(p, index);
  put(p, static_cast<std::uint64_t>(steps));
  lines_ += steps;
  open_ = false;  // a later step never extends a fold's run
  open_count_ = nullptr;
}

template <typename Emit>
void CalcHistory::forEachLine(Emit emit) const {
  std::string text;
  // The lines of a run: the k-th step reads left operand a(k) and the
  // previous step's result, b at first.
  auto steps = [&](char op, double b, std::size_t count, auto a) {
    for (std::size_t k = 0; k < count; ++k) {
      const double left = a(k);
      const double x = ApplyOperator(op, left, b);
      text.clear();
      AppendFixed(&text, left, 6);
      text.push_back(' ');
      text.push_back(op);
      text.push_back(' ');
      AppendFixed(&text, b, 6);
      text += " = ";
      AppendFixed(&text, x, 6);
      emit(text);
      b = x;
    }
  };
  for (const Block& block : blocks_) {
    const unsigned char* p = block.bytes.get();
    const unsigned char* const end = p + block.used;
    while (p < end) {
      Kind kind;
      char op;
      p = get(p, &kind);
      p = get(p, &op);
      if (kind == Kind::kStep) {
        double a, b;
        p = get(p, &a);
        p = get(p, &b);
        steps(op, b, 1, [a](std::size_t) { return a; });
        continue;
      }
      if (kind == Kind::kSteps) {
        std::uint32_t count;
        double b;
        p = get(p, &count);
        p = get(p, &b);
        const unsigned char* lefts = p;
        steps(op, b, count, [lefts](std::size_t k) {
          double a;
          get(lefts + k * sizeof a, &a);
          return a;
        });
        p += count * sizeof(double);
        continue;
      }
      if (kind == Kind::kFold) {
        std::uint64_t index, count;
        p = get(p, &index);
        p = get(p, &count);
        const Values& read = *folds_[index];
        steps(op, read[0], count, [&read](std::size_t k) { return read[k + 1]; });
        continue;
      }
      std::uint8_t count;
      std::uint32_t name;
      const char* format;
      p = get(p, &count);
      p = get(p, &name);
      p = get(p, &format);
      double values[4] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < count; ++i) p = get(p, &values[i]);
      text.clear();
      std::size_t next = 0;
      for (const char* f = format; *f; ++f) {
        if (*f != '%' || f[1] == '\0') {
          text.push_back(*f);
          continue;
        }
        switch (*++f) {
          case 'f':
            AppendFixed(&text, next < 4 ? values[next] : 0, 6);
            ++next;
            break;
          case 'c': text.push_back(op); break;
          case 's':
            if (name > 0) text += names_[name - 1];
            break;
          default: text.push_back('%'); text.push_back(*f);
        }
      }
      emit(text);
    }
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
    fwrite_unlocked(line.data(), 1, line.size(), out);
  });
}

}  // namespace kalk
