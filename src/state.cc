/*
 * Turns a session's modes, lastx, registers and stack into lines of text and back. FormatState
 * writes a version line, keyed lines and a closing "end". ParseState judges the version line
 * itself, then hands the same Lines cursor to parseBody, so that line numbers in messages run on
 * from the first line. On failure the caller is left with a default SessionState and a message in
 * *detail. StatePath only builds a path; nothing here opens a file.
 */
#include "state.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "registers.h"

namespace kalk {
namespace {

constexpr std::string_view kMagic = "kalk state ";

void appendValue(std::string* out, double v) {
  // The shortest form of a double has at most 24 characters, as -2.2250738585072014e-308 does, so
  // the buffer suffices and r.ec needs no test.
  char buf[64];
  // to_chars without a format is the shortest form that reads back exactly.
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

bool readValue(std::string_view text, double* v) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, *v);
  return r.ec == std::errc() && r.ptr == end;
}

// Each count has one spelling: "0" passes, "007" does not. A minus sign or a value beyond 64 bits
// fails in from_chars.
bool readCount(std::string_view text, std::uint64_t* n) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, *n);
  return r.ec == std::errc() && r.ptr == end;
}

// Splits off the text up to the first blank (or the end).
std::string_view firstField(std::string_view* rest) {
  const std::size_t blank = rest->find(' ');
  std::string_view field = rest->substr(0, blank);
  // Drops a single blank: "a 5" leaves "5", while a second blank would stay in *rest and make the
  // number readers fail.
  rest->remove_prefix(blank == std::string_view::npos ? rest->size() : blank + 1);
  return field;
}

// Reads the lines of the text one by one, counting them for the messages.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  /// The next line without its line feed; false at the end or when the last
  /// line has no line feed (a file cut short).
  bool Next(std::string_view* line) {
    const std::size_t eol = rest_.find('\n');
    if (eol == std::string_view::npos) return false;
    *line = rest_.substr(0, eol);
    rest_.remove_prefix(eol + 1);
    ++number_;
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }
  std::size_t number() const { return number_; }
  std::size_t Remaining() const { return rest_.size(); }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// The display modes go by the words that set them, which keeps the file
// readable and apart from the enum's order.
bool parseDisplay(std::string_view rest, Display* display) {
  const std::string_view name = firstField(&rest);
  for (const Mode& mode : kModes) {
    // FormatState passes over the entries with `sets` too, so both directions choose among the
    // same modes.
    if (mode.sets != nullptr || name != mode.word) continue;
    display->form = mode.form;
    display->decimals = 0;
    if (!mode.takes_n) return rest.empty();
    std::uint64_t n;
    if (!readCount(rest, &n) || n < static_cast<std::uint64_t>(mode.min) ||
        n > static_cast<std::uint64_t>(mode.max)) {
      return false;
    }
    display->decimals = static_cast<int>(n);
    return true;
  }
  return false;
}

// The body after the version line; false with *detail at the first fault.
bool parseBody(Lines& lines, SessionState* state, std::string* detail) {
  std::string_view line;
  auto failAt = [detail](std::size_t number, std::string_view what) {
    *detail = "line " + std::to_string(number) + ": ";
    *detail += what;
    return false;
  };
  auto fail = [&](std::string_view what) { return failAt(lines.number(), what); };
  // Next does not count a line it cannot give, so the missing one is number() + 1.
  auto cut = [&] { return failAt(lines.number() + 1, "the file ends before its last line"); };
  bool seen_display = false, seen_angle = false, seen_lastx = false;
  for (;;) {
    if (!lines.Next(&line)) return cut();
    if (line == "end") break;
    std::string_view rest = line;
    const std::string_view key = firstField(&rest);
    if (key == "display" && !seen_display) {
      seen_display = true;
      if (!parseDisplay(rest, &state->modes.display)) return fail("not a display mode");
    } else if (key == "angle" && !seen_angle) {
      seen_angle = true;
      if (rest != "deg" && rest != "rad") return fail("not an angle mode");
      state->modes.degrees = rest == "deg";
    } else if (key == "lastx" && !seen_lastx) {
      seen_lastx = true;
      if (!readValue(rest, &state->lastx)) return fail("not a number");
      state->has_lastx = true;
    } else if (key == "register") {
      const std::string_view name = firstField(&rest);
      double v;
      if (!Registers::ValidName(name)) return fail("not a register name");
      // Comparing with the last name alone also finds duplicates, as the names so far rise
      // strictly: after "b", both "a" and "b" fail.
      if (!state->registers.empty() && name <= state->registers.back().first) {
        return fail("registers out of order");
      }
      if (!readValue(rest, &v)) return fail("not a number");
      state->registers.emplace_back(name, v);
    } else if (key == "stack" && state->stack.empty()) {
      std::uint64_t n;
      if (!readCount(rest, &n)) return fail("not a count of values");
      // Each value takes two bytes at least: a count beyond that is a lie
      // that must not reserve memory.
      if (n > lines.Remaining() / 2) return fail("more values announced than the file holds");
      // Here n is at most half the bytes left: with 10 left, 6 was refused. Halving the bytes
      // instead of doubling n keeps a huge count from wrapping past that test.
      state->stack.reserve(n);
      for (std::uint64_t i = 0; i < n; ++i) {
        double v;
        // Value lines skip the key tests: after "stack 3" and two values, "end" is read as the
        // third and fails as not a number.
        if (!lines.Next(&line)) return cut();
        if (!readValue(line, &v)) return fail("not a number");
        state->stack.push_back(v);
      }
    } else {
      // A second display, angle or lastx line ends up here too, since its seen flag closes its
      // branch.
      return fail("not a line of a state file");
    }
  }
  if (!lines.AtEnd()) return fail("text after the last line");
  return true;
}

}  // namespace

std::string FormatState(const SessionState& state) {
  std::string out;
  out.reserve(64 + 24 * (state.stack.size() + state.registers.size()));
  out += kMagic;
  out += std::to_string(kStateVersion);
  out += "\ndisplay ";
  for (const Mode& mode : kModes) {
    if (mode.sets != nullptr || mode.form != state.modes.display.form) continue;
    out += mode.word;
    // Decimals of a form that takes no number are not written; parseDisplay gives them back as 0.
    if (mode.takes_n) {
      out += ' ';
      out += std::to_string(state.modes.display.decimals);
    }
    break;
  }
  out += state.modes.degrees ? "\nangle deg\n" : "\nangle rad\n";
  if (state.has_lastx) {
    out += "lastx ";
    appendValue(&out, state.lastx);
    out += '\n';
  }
  // Written in the order given, so the names must already rise strictly, or parseBody will refuse
  // the text.
  for (const auto& [name, value] : state.registers) {
    out += "register ";
    out += name;
    out += ' ';
    appendValue(&out, value);
    out += '\n';
  }
  if (!state.stack.empty()) {
    out += "stack ";
    out += std::to_string(state.stack.size());
    out += '\n';
    for (double v : state.stack) {
      appendValue(&out, v);
      out += '\n';
    }
  }
  out += "end\n";
  return out;
}

StateProblem ParseState(std::string_view text, SessionState* state, std::string* detail) {
  *state = SessionState();
  detail->clear();
  Lines lines(text);
  std::string_view first;
  if (!lines.Next(&first) || first.substr(0, kMagic.size()) != kMagic) {
    *detail = "line 1: not a state file of kalk";
    return StateProblem::kForeign;
  }
  std::uint64_t version;
  // The prefix matched, so `first` is at least as long as kMagic and substr cannot throw.
  if (!readCount(first.substr(kMagic.size()), &version)) {
    *detail = "line 1: not a state file of kalk";
    return StateProblem::kForeign;
  }
  // Tested before the body is read, so that unknown lines of a later format are reported as
  // kNewer, not as kDamaged.
  if (version > static_cast<std::uint64_t>(kStateVersion)) {
    *detail = "written by a newer version of kalk (state version " +
              std::string(first.substr(kMagic.size())) + ")";
    return StateProblem::kNewer;
  }
  if (version < 1) {
    *detail = "line 1: not a state file of kalk";
    return StateProblem::kForeign;
  }
  // parseBody fills *state as it reads; the reset drops what it stored before the fault.
  if (!parseBody(lines, state, detail)) {
    *state = SessionState();
    return StateProblem::kDamaged;
  }
  return StateProblem::kNone;
}

std::string StatePath(const char* xdg_state_home, const char* home) {
  // The XDG directories must be absolute; a relative one is ignored.
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    return std::string(xdg_state_home) + "/kalk/state";
  }
  // An empty xdg_state_home also falls through to here. The result is empty when home gives no
  // directory either.
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/kalk/state";
  return std::string();
}

}  // namespace kalk
