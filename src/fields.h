// The fields of a line of data: split at runs of blanks or at one delimiter
// character, a field in double quotes read without them. Pure functions;
// any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalk {

/// Steps through the fields of `line`. With `delimiter` 0 the fields are
/// the runs of other characters than separators (text::IsSeparator), and a
/// line of separators has none. With a delimiter every one of it ends a
/// field, so "1,,3," has four, the second and the last empty, and blanks
/// around a field are not part of it (unless the delimiter is one). A field
/// that starts with a double quote runs to the quote that closes it, past
/// delimiters and blanks, and is read without its quotes; two quotes within
/// stand for one and are left as they are, which no number holds. A field
/// whose quote does not close, or that goes on after it, is read as it
/// stands.
class FieldCursor {
 public:
  FieldCursor(std::string_view line, char delimiter)
      : p_(line.data()), end_(line.data() + line.size()), delimiter_(delimiter) {}

  /// The next field in *field; false after the last.
  bool Next(std::string_view* field);

 private:
  const char* p_;
  const char* end_;
  char delimiter_;
  bool done_ = false;
};

/// Field `index` (from 0) of `line` as FieldCursor reads it; false when the
/// line has fewer fields.
bool FindField(std::string_view line, char delimiter, std::size_t index, std::string_view* field);

/// Whether `field` marks a missing value: empty, or NA, N/A or null in any
/// case. (NaN is a number; whoever skips missing values skips it as a value.)
bool IsMissing(std::string_view field);

}  // namespace kalk
