/*
 * Matches command-line words against a table of options, stores the values through the table's
 * pointers and callbacks, and lays the same table out as help text. One parser object walks the
 * words with a shared index, which moves on when an option takes the following word as its value.
 * The first failure leaves its message in the result and ends the walk, but values stored before
 * it stay. Options made from the display modes need three steps in order: AddTo, the parse, then
 * Finish, which applies the modes that were only noted as given.
 */
#include "options.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "escape.h"
#include "text.h"

namespace kalk {
namespace {

const OptionSpec* findLong(const std::vector<OptionSpec>& options, std::string_view name) {
  for (const OptionSpec& o : options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

const OptionSpec* findLetter(const std::vector<OptionSpec>& options, char c) {
  for (const OptionSpec& o : options) {
    // A letter of 0 means "none", so without the second test a zero byte in a word would match the
    // first option that has no letter.
    if (o.letter == c && c != 0) return &o;
  }
  return nullptr;
}

std::string displayName(const OptionSpec& o) {
  std::string s;
  if (o.letter != 0) {
    s += '-';
    s += o.letter;
    s += ", ";
  }
  s += "--";
  s += o.name;
  return s;
}

// A whole number in decimal digits, from `min` to `max`.
bool parseNumber(std::string_view v, int min, int max, int* out) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. Leading zeros count towards the nine, and a sign is refused as a non-digit.
  if (v.empty() || v.size() > 9) return false;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < min || n > max) return false;
  *out = n;
  return true;
}

// Accepts just these spellings, so "tRUE" or "yes" fails, and leaves *out alone on failure.
bool parseBool(std::string_view v, bool* out) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True") {
    *out = true;
    return true;
  }
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" || v == "False") {
    *out = false;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Quoting

void appendQuoted(std::string& out, std::string_view text, char quote) {
  out += quote;
  text::AppendEscaped(&out, text, quote);
  out += quote;
}

// The letter at the start of `rest` between single quotes. A letter outside
// ASCII is shown whole, not as the first byte of its encoding.
std::string quoteLetter(std::string_view rest) {
  std::string out;
  appendQuoted(out, rest.substr(0, text::CharLength(rest, 0)), '\'');
  return out;
}

// A word of the command line as an error message quotes it, in the one safe
// form: escaped, and a long one cut.
std::string shown(std::string_view word) { return text::Shown(word, text::kQuotedMax); }

// A value between double quotes, as Quote shows it, a long one cut.
std::string quotedValue(std::string_view value) {
  const std::string_view part = text::ShownPart(value, text::kQuotedMax);
  std::string out;
  appendQuoted(out, part, '"');
  // The dots stand outside the closing quote, so they cannot be taken for part of the value.
  if (part.size() < value.size()) out += "...";
  return out;
}

// ---------------------------------------------------------------------------
// Parsing

class Parser {
 public:
  Parser(const std::vector<OptionSpec>& options, const std::vector<std::string>& argv,
         bool (*is_operand)(std::string_view))
      : options_(options), argv_(argv), is_operand_(is_operand) {}

  ParseResult Run() {
    for (next_ = 0; next_ < argv_.size();) {
      const std::string& word = argv_[next_++];
      // The empty word and a lone "-" are arguments. The size test also makes word[1] valid in the
      // branches below.
      if (word.size() < 2 || word[0] != '-') {
        result_.args.push_back(word);
      } else if (word == "--") {
        // next_ is already past the "--", so that word is dropped and the rest is kept unparsed,
        // even words that start with "-".
        result_.args.insert(result_.args.end(), argv_.begin() + next_, argv_.end());
        break;
      } else if (is_operand_ != nullptr && word[1] != '-' &&
                 findLetter(options_, word[1]) == nullptr && is_operand_(word)) {
        // Refused at its first letter, so nothing was set yet.
        result_.args.push_back(word);
      } else if (!(word[1] == '-' ? parseLong(word) : parseShort(word))) {
        result_.ok = false;
        break;
      }
    }
    return std::move(result_);
  }

 private:
  bool fail(std::string message) {
    result_.error = std::move(message);
    return false;
  }
  // Sets the mark that lets a caller tell an option that does not exist from a bad value or a
  // missing one.
  bool unknown(std::string message) {
    result_.unknown_option = true;
    return fail(std::move(message));
  }

  // The value written after "=".
  bool setValue(const OptionSpec& o, std::string_view value) {
    // The targets are tried in the order text, number, flag. An option with neither of the first
    // two is taken for a flag, so its pointer must be set.
    if (o.text) {
      o.text->assign(value);
      return true;
    }
    if (o.number) {
      int n = 0;
      // The callback runs only once the whole value has passed, so a refused number changes
      // nothing.
      if (parseNumber(value, o.min, o.max, &n)) {
        o.number(n);
        return true;
      }
      return fail("invalid argument " + quotedValue(value) + " for " + Quote(displayName(o)) +
                  " flag: parsing " + quotedValue(value) + ": not a whole number from " +
                  std::to_string(o.min) + " to " + std::to_string(o.max));
    }
    if (parseBool(value, o.flag)) return true;
    return fail("invalid argument " + quotedValue(value) + " for " + Quote(displayName(o)) +
                " flag: parsing " + quotedValue(value) + ": not a valid boolean");
  }

  // A text or number option without "=" takes the next word, whatever it
  // looks like. False when there is none.
  bool takeNextWord(const OptionSpec& o, bool* ok) {
    // The return value says whether there was a word to take, and *ok whether setValue accepted
    // it.
    if (next_ >= argv_.size()) return false;
    *ok = setValue(o, argv_[next_++]);
    return true;
  }

  bool parseLong(const std::string& word) {
    const std::string_view body = std::string_view(word).substr(2);
    // There is a first byte to look at, because Run has already dealt with a bare "--".
    if (body[0] == '-' || body[0] == '=') return fail("bad flag syntax: " + shown(word));
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const OptionSpec* o = findLong(options_, name);
    if (!o) return unknown("unknown flag: --" + shown(name));
    // "--name=" hands over an empty value, which a text option stores and a number or flag
    // refuses.
    if (eq != std::string_view::npos) return setValue(*o, body.substr(eq + 1));
    // A flag without "=" does not look at the next word: in "--name false" the flag becomes true
    // and "false" is an argument.
    if (o->flag) {
      *o->flag = true;
      return true;
    }
    bool ok = true;
    // When a word was taken but refused, setValue has already stored the message, so only ok is
    // passed on.
    return takeNextWord(*o, &ok) ? ok : fail("flag needs an argument: " + shown(word));
  }

  // Reads a cluster letter by letter. With a flag b and a number option n, "-bn5" sets b, goes on,
  // and gives n the rest, "5"; "-bn" gives n the next word.
  bool parseShort(const std::string& word) {
    const std::string_view letters = std::string_view(word).substr(1);
    for (std::size_t k = 0; k < letters.size();) {
      const std::string_view rest = letters.substr(k);
      const OptionSpec* o = findLetter(options_, letters[k++]);
      if (!o) {
        return unknown("unknown shorthand flag: " + quoteLetter(rest) + " in -" + shown(rest));
      }
      // Tested before the kind of option, so that "-b=false" can clear a flag and "-n=5" yields
      // "5" rather than "=5".
      if (k < letters.size() && letters[k] == '=') return setValue(*o, letters.substr(k + 1));
      if (o->flag) {
        *o->flag = true;
        continue;
      }
      if (k < letters.size()) return setValue(*o, letters.substr(k));
      bool ok = true;
      return takeNextWord(*o, &ok)
                 ? ok
                 : fail("flag needs an argument: " + quoteLetter(rest) + " in -" + shown(rest));
    }
    return true;
  }

  const std::vector<OptionSpec>& options_;
  const std::vector<std::string>& argv_;
  bool (*is_operand_)(std::string_view);
  // Index of the first word not yet consumed.
  std::size_t next_ = 0;
  ParseResult result_;
};

}  // namespace

ParseResult ParseOptions(const std::vector<OptionSpec>& options,
                         const std::vector<std::string>& argv,
                         bool (*is_operand)(std::string_view)) {
  return Parser(options, argv, is_operand).Run();
}

std::string OptionSummary(const std::vector<OptionSpec>& options, const std::string& program) {
  std::vector<const OptionSpec*> sorted;
  for (const OptionSpec& o : options) sorted.push_back(&o);
  std::stable_sort(sorted.begin(), sorted.end(), [](const OptionSpec* a, const OptionSpec* b) {
    return std::string_view(a->name) < std::string_view(b->name);
  });

  std::vector<std::string> left;
  std::size_t width = 0;
  for (const OptionSpec* o : sorted) {
    // Options without a letter line up their long name with the others'.
    std::string s = o->letter != 0 ? "  " : "      ";
    s += displayName(*o);
    if (o->text) s += " string";
    if (o->number) s += " int";
    width = std::max(width, s.size());
    left.push_back(std::move(s));
  }

  std::string out = "Usage of " + program + ":\n";
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    out += left[i];
    // The help texts start three columns after the longest left part: with a width of 20, a part
    // of 12 gets 11 spaces.
    out.append(width - left[i].size() + 3, ' ');
    out += sorted[i]->help;
    if (sorted[i]->text && !sorted[i]->default_text.empty()) {
      out += " (default " + Quote(sorted[i]->default_text) + ")";
    }
    out += '\n';
  }
  return out;
}

std::string OptionUsage(const std::vector<OptionSpec>& options) {
  std::string out;
  for (const OptionSpec& o : options) {
    if (o.usage == nullptr) continue;
    const std::size_t start = out.size();
    // Both forms are six columns wide, so the long names line up.
    out += o.letter != 0 ? std::string("  -") + o.letter + ", " : std::string(6, ' ');
    out += "--";
    out += o.name;
    out += o.usage_value;
    const std::size_t names = out.size() - start;
    // A name part of 16 columns gets 4 spaces; one of 20 or more still gets one, so it never
    // touches the text.
    out.append(names < 20 ? 20 - names : 1, ' ');
    out += o.usage;
    out += '\n';
  }
  return out;
}

void ModeOptions::AddTo(std::vector<OptionSpec>* options) {
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    const Mode& mode = kModes[i];
    if (!mode.option) continue;
    OptionSpec o{.name = mode.word.data(), .letter = 0, .help = mode.option_help};
    if (mode.takes_n) {
      // The reference is to the row in kModes, not to a loop variable, so it stays good after the
      // loop. The callback also keeps this object's address, as the flag pointer below does.
      o.number = [this, &mode](int n) { *modes_ = ModesAfter(mode, *modes_, n); };
      o.min = mode.min;
      o.max = mode.max;
      o.usage_value = "=N";
    } else {
      o.flag = &given_[i];
    }
    o.usage = mode.usage;
    options->push_back(std::move(o));
  }
}

void ModeOptions::Finish() const {
  // Goes from the last row to the first, so the earliest given row is applied last. The index runs
  // one ahead because an unsigned count cannot drop below 0 to end the loop.
  for (std::size_t i = std::size(kModes); i > 0; --i) {
    if (given_[i - 1]) *modes_ = ModesAfter(kModes[i - 1], *modes_, 0);
  }
}

std::string Quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text, '"');
  return out;
}

}  // namespace kalk
