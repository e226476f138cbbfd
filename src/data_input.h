// Lines of data read as numbers alone: one field of each line (-f, by its
// number or by the header's name) or every field (-n when fields are split
// at a delimiter or missing values skipped), pushed onto the calculator's
// stack; the missing values skipped and counted. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc.h"

namespace kalk {

/// How the lines of data are read.
struct DataOptions {
  std::size_t field = 0;   ///< the field read (from 1); 0: every field, or the one named
  std::string field_name;  ///< the header's name of the field read, when not empty
  char delimiter = 0;      ///< what fields are split at; 0: runs of blanks
  bool skip_missing = false;
};

/// The value of -f: a field's number (1 to 2^31 - 1), or, with `header`,
/// its name. False with *error, what is wrong with it.
bool ReadFieldOption(std::string_view text, bool header, DataOptions* options, std::string* error);
/// The value of -t: one character of ASCII other than the double quote,
/// which encloses fields, and the line ends, or "\\t" for a tab. False
/// with *error.
bool ReadDelimiterOption(std::string_view text, DataOptions* options, std::string* error);

class DataInput {
 public:
  /// Reads into `calc`, which must outlive this, and fails through it; the
  /// missing values skipped add to its `skipped_missing`.
  DataInput(Calc& calc, DataOptions options) : calc_(calc), options_(std::move(options)) {}

  /// The header line, which names the field read. False, with the failure
  /// said, when no field has that name.
  bool Header(std::string_view line);
  /// One line of data. kRefused, with the failure said, for a line without
  /// the field read, or with a field that is no number and no missing value
  /// skipped; its numbers before that stay pushed. A blank line holds none.
  Outcome Line(std::string_view line);

 private:
  Outcome take(std::string_view field);

  Calc& calc_;
  DataOptions options_;
};

}  // namespace kalk
