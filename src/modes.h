// The display modes in one table: for each mode the word that sets it, the
// option of the same name, its tag in the prompt, whether it takes a number
// N and N's range, and its texts in the help and the usage. The words, the
// options, the usage lines and the prompt are all made from it, so a new
// mode is a row here (with its form in number.h, and the documentation).
// Pure data and functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "number_print.h"
#include "vocab.h"

namespace kalk {

/// Every mode the calculator is in that words and options set and that
/// undo gives back. A mode of another kind than the display form (an angle
/// unit) becomes a field here, so that the undo record and the prompt take
/// it without further change, and its rows name the field they set.
struct Modes {
  Display display;
};

/// One row of the table.
struct Mode {
  std::string_view word = {};               ///< the word, and the long option's name
  Display::Form form = Display::kShortest;  ///< what the mode prints in
  /// Shown after "->" in the prompt while the mode is on, followed by N for
  /// a mode that takes one; empty: nothing shown.
  std::string_view tag = {};
  bool takes_n = false;  ///< "N fix" takes N from the stack, "--fix=N" from the option
  int min = 0, max = 0;  ///< N's range
  bool option = true;    ///< whether the option exists
  HelpSection listed_in = HelpSection::kNone;  ///< where the help lists the word
  HelpLine help = {};                          ///< its line there, if it has one of its own
  const char* option_help = nullptr;           ///< its line in the option summary
  const char* usage = nullptr;                 ///< its line in the usage text
};

// In the order of the help text within each section; the options and the
// usage take this order too.
inline constexpr Mode kModes[] = {
    {.word = "fix",
     .form = Display::kFixed,
     .tag = "fix",
     .takes_n = true,
     .max = kMaxDecimals,
     .listed_in = HelpSection::kFunctions,
     .help = {HelpSection::kFunctions, "N fix: print results with N decimals (N from 0 to 17)"},
     .option_help = "print results with this many decimals (0 to 17)",
     .usage = "print results with N decimals (0 to 17)"},
    {.word = "sci",
     .form = Display::kExponent,
     .tag = "sci",
     .takes_n = true,
     .max = kMaxDecimals,
     .listed_in = HelpSection::kFunctions,
     .help = {HelpSection::kFunctions, "N sci: print results in exponent form with N decimals"},
     .option_help = "print results in exponent form with this many decimals (0 to 17)",
     .usage = "print results in exponent form with N decimals"},
    {.word = "eng",
     .form = Display::kEngineering,
     .tag = "eng",
     .takes_n = true,
     .max = kMaxDecimals,
     .listed_in = HelpSection::kFunctions,
     .help = {HelpSection::kFunctions, "N eng: print results in engineering form with N decimals"},
     .option_help = "print results in engineering form with this many decimals (0 to 17)",
     .usage = "print results in engineering form with N decimals"},
    {.word = "std",
     .form = Display::kShortest,
     .option = false,
     .listed_in = HelpSection::kFunctions,
     .help = {HelpSection::kFunctions, "print results in the shortest form again"}},
    {.word = "hex",
     .form = Display::kHex,
     .tag = "hex",
     .listed_in = HelpSection::kWhole,
     .help = {HelpSection::kWhole, "print whole numbers in base 16, 8 or 2: 0x1f, 0o17, 0b11111",
              "hex|oct|bin"},
     .option_help = "print whole numbers in hexadecimal",
     .usage = "print whole numbers in hexadecimal"},
    {.word = "oct",
     .form = Display::kOctal,
     .tag = "oct",
     .listed_in = HelpSection::kWhole,
     .option_help = "print whole numbers in octal",
     .usage = "print whole numbers in octal"},
    {.word = "bin",
     .form = Display::kBinary,
     .tag = "bin",
     .listed_in = HelpSection::kWhole,
     .option_help = "print whole numbers in binary",
     .usage = "print whole numbers in binary"},
};

/// The modes `mode` sets, given N for one that takes N (which the caller
/// has checked against the range).
inline Modes ModesAfter(const Mode& mode, Modes modes, int n) {
  modes.display = {mode.form, mode.takes_n ? n : 0};
  return modes;
}

/// Appends the prompt's tags of the modes that are on, as "->fix2".
void AppendModeTags(std::string* prompt, const Modes& modes);

/// The modes' options as the usage text's first lines show them:
/// "[--fix=N | --sci=N | ... | --bin]".
std::string ModeSynopsis();

}  // namespace kalk
