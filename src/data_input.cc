#include "data_input.h"

#include <new>
#include <stdexcept>
#include <string>

#include "escape.h"
#include "fields.h"
#include "number_read.h"
#include "text.h"

namespace kalk {

namespace {

bool isBlankLine(std::string_view line) {
  for (char c : line) {
    if (!text::IsSeparator(c)) return false;
  }
  return true;
}

// Whether the header's field `field` is `name`: a doubled quote within a
// quoted field stands for one.
bool isNamed(std::string_view field, std::string_view name) {
  if (field == name) return true;
  if (field.find("\"\"") == std::string_view::npos) return false;
  std::string once;
  for (std::size_t i = 0; i < field.size(); ++i) {
    once.push_back(field[i]);
    if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
  }
  return once == name;
}

}  // namespace

bool ReadFieldOption(std::string_view text, bool header, DataOptions* options, std::string* error) {
  constexpr std::size_t kMostFields = (std::size_t{1} << 31) - 1;
  const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
  const bool number =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (number) {
    std::size_t n = 0;
    for (char c : digits) {
      n = n * 10 + static_cast<std::size_t>(c - '0');
      if (n > kMostFields) break;
    }
    if (digits.size() == text.size() && n >= 1 && n <= kMostFields) {
      options->field = n;
      return true;
    }
    *error = "fields are numbered from 1 to 2147483647";
    return false;
  }
  if (text.empty()) {
    *error = "a field's number or name is empty";
    return false;
  }
  if (!header) {
    *error = "a field's name needs -H, whose header line names the fields";
    return false;
  }
  options->field_name = text;
  return true;
}

bool ReadDelimiterOption(std::string_view text, DataOptions* options, std::string* error) {
  // A tab is awkward to type in a shell's quotes; the escape cut(1) users
  // reach for stands for it.
  if (text == "\\t") text = "\t";
  if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80) {
    *error = "a delimiter is one character of ASCII";
    return false;
  }
  if (text[0] == '"') {
    *error = "the double quote encloses fields and cannot split them";
    return false;
  }
  // Lines end at either, so neither is ever inside one.
  if (text[0] == '\n' || text[0] == '\r') {
    *error = "lines end there, so it would never split one";
    return false;
  }
  options->delimiter = text[0];
  return true;
}

bool DataInput::Header(std::string_view line) {
  if (options_.field_name.empty()) return true;
  // Spreadsheets start their UTF-8 exports with a byte order mark, which
  // would be part of the first name.
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  FieldCursor cursor(line, options_.delimiter);
  std::string_view name;
  for (std::size_t i = 1; cursor.Next(&name); ++i) {
    if (isNamed(name, options_.field_name)) {
      options_.field = i;
      return true;
    }
  }
  std::string message = "error: the header has no field named ";
  text::AppendShown(&message, options_.field_name, text::kQuotedMax);
  calc_.Fail(message);
  return false;
}

Outcome DataInput::Line(std::string_view line) {
  // Most lines start with their first field: the test for a blank line is
  // one comparison for them.
  if ((line.empty() || text::IsSeparator(line.front())) && isBlankLine(line)) {
    return Outcome::kContinue;
  }
  // A push that finds no memory fails as Calc::Eval's would: said, and the
  // data ends there.
  try {
    if (options_.field == 0) {
      FieldCursor cursor(line, options_.delimiter);
      std::string_view field;
      while (cursor.Next(&field)) {
        if (const Outcome o = take(field); o != Outcome::kContinue) return o;
      }
      return Outcome::kContinue;
    }
    std::string_view field;
    if (!FindField(line, options_.delimiter, options_.field - 1, &field)) [[unlikely]] {
      calc_.Fail("error: no field " + std::to_string(options_.field));
      return Outcome::kRefused;
    }
    return take(field);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  calc_.FailOutOfMemory();
  return Outcome::kOutOfMemory;
}

Outcome DataInput::take(std::string_view field) {
  double value;
  const Scanned scanned = ScanNumber(field, &value);
  if (scanned.number && scanned.length == field.size()) [[likely]] {
    if (options_.skip_missing && value != value) {
      ++calc_.skipped_missing;
      return Outcome::kContinue;
    }
    calc_.PushNumber(value);
    return Outcome::kContinue;
  }
  const bool missing = IsMissing(field);
  if (missing && options_.skip_missing) {
    ++calc_.skipped_missing;
    return Outcome::kContinue;
  }
  const char* const option = options_.field != 0 ? "-f" : "-n";
  if (field.empty()) {
    calc_.Fail(std::string("error: an empty field; ") + option +
               " takes numbers only, --skip-na skips missing values");
  } else if (missing) {
    calc_.FailAt(field, std::string("error: a missing value; ") + option +
                            " takes numbers only, --skip-na skips missing values");
  } else {
    calc_.FailAt(field, std::string("error: not a number; ") + option + " takes numbers only");
  }
  return Outcome::kRefused;
}

}  // namespace kalk
