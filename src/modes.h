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
/// undo gives back. A mode of another kind than the display form, such as
/// an angle unit, is a switch here: its rows name it in `sets`, and the
/// words, options, prompt and undo take it with nothing more.
struct Modes {
  Display display;
  bool degrees = false;  ///< sin, cos and tan take degrees, the arc functions give them
  /// The levels of the stack drawn above the prompt ("N show", --stack).
  std::uint8_t shown = 0;

  bool operator==(const Modes&) const = default;
};

/// The most levels that "N show" and --stack draw.
inline constexpr int kMaxShown = 100;

/// One row of the table. A row sets the display form, or, when `sets` names
/// a switch of Modes, turns that switch to `to`.
struct Mode {
  std::string_view word = {};               ///< the word, and the long option's name
  Display::Form form = Display::kShortest;  ///< what the mode prints in
  bool Modes::*sets = nullptr;
  bool to = false;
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
    // Listed with the later words, after the script functions.
    {.word = "sig",
     .form = Display::kSignificant,
     .tag = "sig",
     .takes_n = true,
     .min = 1,
     .max = kMaxSignificant,
     .listed_in = HelpSection::kMore,
     .help = {HelpSection::kMore, "N sig: print results with N significant digits (1 to 17)"},
     .option_help = "print results with this many significant digits (1 to 17)",
     .usage = "print results with N significant digits (1 to 17)"},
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
    // The angle unit, which the help lists after the script functions.
    {.word = "deg",
     .sets = &Modes::degrees,
     .to = true,
     .tag = "deg",
     .listed_in = HelpSection::kMore,
     .help = {HelpSection::kMore, "trigonometric functions in degrees, or in radians again",
              "deg|rad"},
     .option_help = "take and give angles in degrees",
     .usage = "take and give angles in degrees"},
    {.word = "rad",
     .sets = &Modes::degrees,
     .to = false,
     .option = false,
     .listed_in = HelpSection::kMore},
};

/// The modes after `mode` is set, given N for one that takes N (which the
/// caller has checked against the range).
inline Modes ModesAfter(const Mode& mode, Modes modes, int n) {
  if (mode.sets != nullptr) {
    modes.*mode.sets = mode.to;
  } else {
    modes.display = {mode.form, mode.takes_n ? n : 0};
  }
  return modes;
}

/// Whether `mode` is on in `modes`.
inline bool IsOn(const Mode& mode, const Modes& modes) {
  return mode.sets != nullptr ? modes.*mode.sets == mode.to : modes.display.form == mode.form;
}

/// Appends the prompt's tags of the modes that are on, in the table's
/// order, as "->fix2".
void AppendModeTags(std::string* prompt, const Modes& modes);

/// The modes' options as the usage text's first lines show them:
/// "[--fix=N | --sci=N | ... | --bin]".
std::string ModeSynopsis();

}  // namespace kalk
