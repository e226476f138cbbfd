#include "calc_history.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "number_print.h"

namespace kalk {

namespace {

// The values of the records, in their order.
using Pool = std::span<const double>::iterator;

// "a op b = x", each number as "%f" prints it.
void appendStep(std::string* line, char op, double a, double b, double x) {
  AppendFixed(line, a, 6);
  line->push_back(' ');
  line->push_back(op);
  line->push_back(' ');
  AppendFixed(line, b, 6);
  line->append(" = ");
  AppendFixed(line, x, 6);
}

// `text` with each "%f" replaced by the next value, 0 past the last.
void appendText(std::string* line, std::string_view text, Pool values, std::size_t count) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Near the end compare sees fewer than two characters, so a lone trailing '%' is copied as it
    // is.
    if (text.compare(i, 2, "%f") != 0) {
      line->push_back(text[i]);
      continue;
    }
    AppendFixed(line, next < count ? values[next] : 0, 6);
    ++next;
    ++i;
  }
}

// "name(*) = r", "name(a) = r", "name(a,b) = r" and so on: the args, then r.
void appendCall(std::string* line, std::string_view name, Pool values, std::size_t count) {
  line->append(name);
  line->push_back('(');
  // The count includes the result, so 1 means no arguments; 0 would make the index below wrap
  // around.
  if (count == 1) line->push_back('*');
  for (std::size_t k = 0; k + 1 < count; ++k) {
    if (k > 0) line->push_back(',');
    AppendFixed(line, values[k], 6);
  }
  line->append(") = ");
  AppendFixed(line, values[count - 1], 6);
}

std::size_t countFormats(std::string_view text) {
  std::size_t n = 0;
  // Resuming two characters on matches how appendText consumes placeholders, so "%f%f" counts as 2
  // in both.
  for (std::size_t at = text.find("%f"); at != std::string_view::npos;
       at = text.find("%f", at + 2)) {
    ++n;
  }
  return n;
}

}  // namespace

// Turns records into lines: the same for the records in memory and for a
// segment read back, with a fold's values fed in pieces, so that printing a
// spilled fold needs no more memory than a piece.
class CalcHistory::Printer {
 public:
  Printer(Sink out, const std::vector<std::string>& texts) : out_(out), texts_(texts) {}

  /// The lines of `records` with their values and texted entries; a fold
  /// record calls fold(), which feeds that fold's values through Fold.
  template <typename NextFold>
  void Records(std::span<const Record> records, std::span<const double> values,
               std::span<const Texted> texted, NextFold fold) {
    Pool pool = values.begin();
    auto text = texted.begin();
    for (const Record& record : records) {
      switch (record.kind) {
        case Kind::kStep:
          appendStep(&line_, record.op, pool[0], pool[1],
                     ApplyOperator(record.op, pool[0], pool[1]));
          pool += 2;
          emit();
          break;
        case Kind::kFold:
          op_ = record.op;
          have_b_ = false;
          fold();
          break;
        case Kind::kText:
        case Kind::kCall:
          if (record.kind == Kind::kText) {
            appendText(&line_, texts_[text->text], pool, text->values);
          } else {
            appendCall(&line_, texts_[text->text], pool, text->values);
          }
          pool += text->values;
          ++text;
          emit();
          break;
      }
    }
  }

  /// The next values of the fold being printed: read[0], then the left
  /// operand of each step in turn.
  void Fold(std::span<const double> values) {
    for (double a : values) {
      if (!have_b_) {
        b_ = a;
        have_b_ = true;
        continue;
      }
      const double x = ApplyOperator(op_, a, b_);
      appendStep(&line_, op_, a, b_, x);
      emit();
      b_ = x;
    }
  }

  void Line(std::string_view text) {
    line_ = text;
    emit();
  }

 private:
  void emit() {
    line_.push_back('\n');
    out_.Write(line_);
    line_.clear();
  }

  Sink out_;
  const std::vector<std::string>& texts_;
  std::string line_;
  char op_ = 0;
  bool have_b_ = false;
  double b_ = 0;
};

CalcHistory::CalcHistory(std::size_t memory_bound) : bound_(memory_bound), limit_(memory_bound) {
  makeRoom();
}

// Entries are only appended, so an index handed out earlier stays valid.
std::uint32_t CalcHistory::intern(std::string_view text) {
  // Few texts: the vocabulary's and the script functions' names.
  std::size_t k = 0;
  while (k < texts_.size() && texts_[k] != text) ++k;
  if (k == texts_.size()) texts_.emplace_back(text);
  return static_cast<std::uint32_t>(k);
}

std::size_t CalcHistory::usedBytes() const {
  return records_.size() * sizeof(Record) + values_.size() * sizeof(double) +
         texted_.size() * sizeof(Texted) + folds_.size() * sizeof(Fold) +
         fold_values_ * sizeof(double);
}

namespace {

// Room for `more` elements, grown as push_back grows; throws (changing
// nothing) rather than leave a record without its values.
template <typename V>
void reserveFor(V& v, std::size_t more) {
  if (v.capacity() - v.size() >= more) return;
  v.reserve(std::max(v.size() + more, 2 * v.capacity()));
}

}  // namespace

void CalcHistory::makeRoom() {
  const std::size_t used = usedBytes();
  if (used >= limit_) limit_ = spill() ? bound_ : 2 * used;
  // The steps until the next check go into memory that is already there,
  // so that none can fail halfway, and stay within the bound.
  reserveFor(values_, 2);
  reserveFor(records_, 1);
  const std::size_t now = usedBytes();
  constexpr std::size_t kStep = 2 * sizeof(double) + sizeof(Record);
  std::size_t steps = now < limit_ ? (limit_ - now) / kStep : 0;
  steps = std::min(
      {steps, (values_.capacity() - values_.size()) / 2, records_.capacity() - records_.size()});
  step_room_ = values_.size() + 2 * std::max<std::size_t>(steps, 1) - 1;
}

bool CalcHistory::spill() {
  if (records_.empty()) return false;
  const std::uint64_t start = spill_.size();
  auto append = [this](const auto& items) {
    return spill_.Append(items.data(), items.size() * sizeof(items[0]));
  };
  std::vector<std::uint64_t> steps;
  steps.reserve(folds_.size());
  for (const Fold& fold : folds_) steps.push_back(fold.steps);
  bool ok = append(records_) && append(values_) && append(texted_) && append(steps);
  for (std::size_t k = 0; ok && k < folds_.size(); ++k) {
    ok = spill_.Append(folds_[k].read->data(), (folds_[k].steps + 1) * sizeof(double));
  }
  if (!ok) {
    // A segment is whole or not there: what went in of this one is dropped.
    spill_.Truncate(start);
    return false;
  }
  segments_.push_back({start, records_.size(), values_.size(), texted_.size(), folds_.size()});
  // The buffers stay, to be filled again without growing.
  records_.clear();
  values_.clear();
  texted_.clear();
  folds_.clear();
  fold_values_ = 0;
  return true;
}

// The other records are rarer: each makes room for itself, all or nothing,
// and has AddStep check again.
void CalcHistory::AddFold(char op, SharedValues read, std::size_t steps) {
  if (steps == 0) return;
  if (usedBytes() >= limit_) makeRoom();
  reserveFor(records_, 1);
  reserveFor(folds_, 1);
  records_.push_back({Kind::kFold, op});
  fold_values_ += read->size();
  folds_.push_back({std::move(read), steps});
  step_room_ = 0;
}

void CalcHistory::AddText(std::string_view text, std::initializer_list<double> values) {
  const std::size_t count = countFormats(text);
  if (usedBytes() >= limit_) makeRoom();
  const std::uint32_t index = intern(text);
  reserveFor(records_, 1);
  reserveFor(texted_, 1);
  reserveFor(values_, count);
  records_.push_back({Kind::kText, 0});
  texted_.push_back({index, static_cast<std::uint32_t>(count)});
  for (std::size_t k = 0; k < count; ++k)
    values_.push_back(k < values.size() ? values.begin()[k] : 0);
  step_room_ = 0;
}

void CalcHistory::AddCall(std::string_view name, std::span<const double> args, double result) {
  if (usedBytes() >= limit_) makeRoom();
  const std::uint32_t index = intern(name);
  reserveFor(records_, 1);
  reserveFor(texted_, 1);
  reserveFor(values_, args.size() + 1);
  records_.push_back({Kind::kCall, 0});
  texted_.push_back({index, static_cast<std::uint32_t>(args.size() + 1)});
  values_.insert(values_.end(), args.begin(), args.end());
  values_.push_back(result);
  step_room_ = 0;
}

void CalcHistory::printSegment(const Segment& segment, Printer& printer) const {
  std::vector<Record> records(segment.records);
  std::vector<double> values(segment.values);
  std::vector<Texted> texted(segment.texted);
  std::vector<std::uint64_t> steps(segment.folds);
  std::uint64_t at = segment.offset;
  auto read = [this, &at](auto& items) {
    const std::size_t bytes = items.size() * sizeof(items[0]);
    const bool ok = spill_.ReadAt(at, items.data(), bytes);
    at += bytes;
    return ok;
  };
  bool ok = read(records) && read(values) && read(texted) && read(steps);
  // A fold's values come in pieces of a bounded size, however many it read.
  std::vector<double> piece;
  std::size_t fold = 0;
  if (ok) {
    printer.Records(records, values, texted, [&] {
      std::uint64_t left = steps[fold++] + 1;
      while (ok && left > 0) {
        piece.resize(std::min<std::uint64_t>(left, std::uint64_t{1} << 16));
        ok = read(piece);
        if (ok) printer.Fold(piece);
        left -= piece.size();
      }
    });
  }
  if (!ok) {
    printer.Line(std::string("error: older lines of the history cannot be read back: ") +
                 std::strerror(spill_.error()));
  }
}

void CalcHistory::Print(Sink out) const {
  Printer printer(out, texts_);
  for (const Segment& segment : segments_) printSegment(segment, printer);
  auto fold = folds_.begin();
  printer.Records(records_, values_, texted_, [&] {
    const Values& read = *fold->read;
    printer.Fold(std::span<const double>(read.data(), fold->steps + 1));
    ++fold;
  });
}

}  // namespace kalk
