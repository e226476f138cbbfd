#include "calc_history.h"

#include "number_print.h"

namespace kalk {

namespace {

// The values of the records, in their order.
using Pool = Values::const_iterator;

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
    if (text.compare(i, 2, "%f") != 0) {
      line->push_back(text[i]);
      continue;
    }
    AppendFixed(line, next < count ? values[next] : 0, 6);
    ++next;
    ++i;
  }
}

// "name(*) = r", "name(a) = r" or "name(a,b) = r": the args, then r.
void appendCall(std::string* line, std::string_view name, Pool values, std::size_t count) {
  line->append(name);
  line->push_back('(');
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
  for (std::size_t at = text.find("%f"); at != std::string_view::npos;
       at = text.find("%f", at + 2)) {
    ++n;
  }
  return n;
}

}  // namespace

std::uint32_t CalcHistory::intern(std::string_view text) {
  // Few texts: the vocabulary's and the script functions' names.
  std::size_t k = 0;
  while (k < texts_.size() && texts_[k] != text) ++k;
  if (k == texts_.size()) texts_.emplace_back(text);
  return static_cast<std::uint32_t>(k);
}

void CalcHistory::AddFold(char op, SharedValues read, std::size_t steps) {
  if (steps == 0) return;
  records_.push_back({Kind::kFold, op});
  folds_.push_back({std::move(read), steps});
}

void CalcHistory::AddText(std::string_view text, std::initializer_list<double> values) {
  const std::size_t count = countFormats(text);
  records_.push_back({Kind::kText, 0});
  texted_.push_back({intern(text), static_cast<std::uint32_t>(count)});
  for (std::size_t k = 0; k < count; ++k)
    values_.push_back(k < values.size() ? values.begin()[k] : 0);
}

void CalcHistory::AddCall(std::string_view name, std::initializer_list<double> args,
                          double result) {
  records_.push_back({Kind::kCall, 0});
  texted_.push_back({intern(name), static_cast<std::uint32_t>(args.size() + 1)});
  values_.insert(values_.end(), args.begin(), args.end());
  values_.push_back(result);
}

void CalcHistory::Print(Sink out) const {
  std::string line;
  auto emit = [&line, out] {
    line.push_back('\n');
    out.Write(line);
    line.clear();
  };
  Pool values = values_.begin();
  auto fold = folds_.begin();
  auto texted = texted_.begin();
  for (const Record& record : records_) {
    switch (record.kind) {
      case Kind::kStep: {
        appendStep(&line, record.op, values[0], values[1],
                   ApplyOperator(record.op, values[0], values[1]));
        values += 2;
        emit();
        break;
      }
      case Kind::kFold: {
        // Step k reads the left operand read[k + 1] and the previous step's
        // result, read[0] at first.
        const Values& read = *fold->read;
        double b = read[0];
        for (std::size_t k = 0; k < fold->steps; ++k) {
          const double x = ApplyOperator(record.op, read[k + 1], b);
          appendStep(&line, record.op, read[k + 1], b, x);
          emit();
          b = x;
        }
        ++fold;
        break;
      }
      case Kind::kText:
      case Kind::kCall: {
        const std::string& text = texts_[texted->text];
        if (record.kind == Kind::kText) {
          appendText(&line, text, values, texted->values);
        } else {
          appendCall(&line, text, values, texted->values);
        }
        values += texted->values;
        ++texted;
        emit();
        break;
      }
    }
  }
}

}  // namespace kalk
