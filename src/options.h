// The command-line option parser: a table of options in, their values, the
// leftover arguments and the error messages out. No I/O of its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modes.h"

namespace kalk {

/// One option of the table. Boolean options write `*flag`, text options
/// write `*text`, number options call `number`; exactly one is set.
struct OptionSpec {
  const char* name;  ///< long name, without the leading "--"
  char letter;       ///< one-letter name; 0 for none
  const char* help;  ///< help text in the option summary
  bool* flag = nullptr;
  std::string* text = nullptr;
  std::string default_text = {};  ///< shown as (default "...") for text options
  /// Takes the value of a number option, a whole number from `min` to `max`.
  std::function<void(int)> number = nullptr;
  int min = 0, max = 0;
  /// The option's line in the usage text: its value's form after the long
  /// name (" FILE", "=N" or nothing) and its text; no line when null.
  const char* usage_value = "";
  const char* usage = nullptr;
};

struct ParseResult {
  bool ok = true;
  std::string error;              ///< the message, without a line feed, when !ok
  bool unknown_option = false;    ///< the error names an option that does not exist
  std::vector<std::string> args;  ///< leftover arguments, in order
};

/// Parses `argv` (the words after the program's name) against `options`.
/// Stops at the first error. A word that starts with "-" and a letter of no
/// option, which would be refused, is an argument when `is_operand` says so
/// (for negative numbers).
ParseResult ParseOptions(const std::vector<OptionSpec>& options,
                         const std::vector<std::string>& argv,
                         bool (*is_operand)(std::string_view) = nullptr);

/// The option summary: "Usage of <program>:\n" and one line per option, in
/// alphabetical order of the long names, each ended by a line feed.
std::string OptionSummary(const std::vector<OptionSpec>& options, const std::string& program);

/// The option lines of the usage text, in the order of the table: the names
/// ("  -b, --batchmode", "      --fix=N") filled to 20 columns, then the
/// usage text, each line ended by a line feed.
std::string OptionUsage(const std::vector<OptionSpec>& options);

/// The options of the display modes, made from their table (modes.h).
/// "--fix=N", of a mode that takes N, sets the mode where it stands, so the
/// last of those wins; "--hex", of one that takes none, wins over them, and
/// the earlier row of the table over the later, once the parse is done.
class ModeOptions {
 public:
  /// The options set `*modes`, which must outlive this.
  explicit ModeOptions(Modes* modes) : modes_(modes) {}
  ModeOptions(const ModeOptions&) = delete;
  ModeOptions& operator=(const ModeOptions&) = delete;

  /// Appends the options in the table's order; this must outlive the parse.
  void AddTo(std::vector<OptionSpec>* options);
  /// Sets the modes of the options without N that were given.
  void Finish() const;

 private:
  Modes* modes_;
  bool given_[std::size(kModes)] = {};
};

/// Go-style %q quoting: the text between double quotes, with backslash
/// escapes for quotes, backslashes and control characters.
std::string Quote(const std::string& text);

}  // namespace kalk
