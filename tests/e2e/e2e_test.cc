// End-to-end tests: runs the kalk binary on every case of cases/*.case and
// compares its standard output, standard error and exit status byte for byte.
//
// A case file holds any number of cases:
//
//   === <case name>                 starts a case
//   args: 2 3 +                     words split at blanks, '...' or "..." quote
//                                   a word with blanks; no args line: no words
//   home: set|empty|unset           HOME is the temp dir (default), "", absent
//   stdin: pipe|file|null|closed    a pipe fed the stdin body (default), a
//                                   file holding it, /dev/null, or
//                                   descriptor 0 closed
//   status: N | signal: NAME        expected exit status (default 0), or the
//                                   signal that must end the program
//   --- stdin                       bytes written to standard input
//   --- stdout / --- stderr         expected output (absent: empty)
//   --- lua                         written to $HOME/.kalk.lua before the run
//   --- file <path>                 written under the temp dir before the run
//   --- expect-file <path>          that file must hold this after the run
//
// Lines before the first case, and lines starting with "#" outside section
// bodies, are comments. A body runs until the next line starting with "---",
// "===" or a key ("args:", "home:", "stdin:", "status:"); every body line ends
// with a line feed, blank lines included (so a comment about a case goes
// after its "===" line, never after the last body). Flags after a section name:
//   noeol  the last line has no line feed
//   esc    \n \r \t \e \xHH and \\ stand for their bytes
//   glob   (stdout, stderr, expect-file) the token {ADDR} matches an address
//          as "%p" prints it: "0x" and one or more lowercase hex digits
// {HOME} in args, bodies and paths is replaced by the case's temp directory.
//
// Each case runs in a fresh temp directory that is its working directory and
// (unless told otherwise) its HOME, with only PATH, HOME, TERM=dumb and
// LC_ALL=C.UTF-8 in the environment (and the sanitizers' options, when the
// driver has them), argv[0] "kalk", and a 10 s time limit.
// A file that does not parse fails as one test naming the file and line.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/kalk_process.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kTimeout{10};
constexpr std::string_view kHomeToken = "{HOME}";
constexpr std::string_view kAddrToken = "{ADDR}";

enum class Home { kSet, kEmpty, kUnset };
enum class Input { kPipe, kFile, kNull, kClosed };

struct Body {
  std::string text;
  bool glob = false;
};

struct Case {
  std::string file;  // file name, as "options.case"
  int line = 0;      // line of the "===" line, or of the parse error
  std::string name;
  std::string test_name;
  std::string load_error;  // set: the file did not load; the test fails with it

  std::vector<std::string> args;
  Home home = Home::kSet;
  Input input = Input::kPipe;
  std::string stdin_;
  Body out, err;
  std::optional<std::string> lua;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, Body>> expect_files;
  int status = 0;
  int signal = 0;  // not 0: the program must die by this signal
};

// gtest would otherwise dump the object's bytes in its messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ":" << c.line << " " << c.name; }

struct ParseError {
  int line;
  std::string message;
};

const std::pair<const char*, int> kSignals[] = {
    {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"ILL", SIGILL},   {"ABRT", SIGABRT},
    {"BUS", SIGBUS},   {"FPE", SIGFPE},   {"KILL", SIGKILL}, {"SEGV", SIGSEGV}, {"PIPE", SIGPIPE},
    {"ALRM", SIGALRM}, {"TERM", SIGTERM}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
};

std::string SignalName(int sig) {
  for (const auto& [name, number] : kSignals)
    if (number == sig) return name;
  return std::to_string(sig);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitBlanks(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string Sanitize(std::string_view s) {
  std::string out;
  for (char ch : s) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (ok) {
      out += ch;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

class CaseParser {
 public:
  CaseParser(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}

  std::vector<Case> Parse() {
    size_t pos = 0;
    while (pos < text_.size()) {
      size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      Line(text_.substr(pos, end - pos));
      pos = end + 1;
    }
    EndCase();
    return std::move(cases_);
  }

 private:
  enum class Kind { kStdin, kStdout, kStderr, kLua, kFile, kExpectFile };

  struct Section {
    Kind kind;
    std::string path;
    bool noeol = false, esc = false, glob = false;
    int line = 0;
    std::vector<std::string_view> lines;
  };

  [[noreturn]] void Fail(const std::string& message) const { throw ParseError{line_, message}; }

  static bool IsKeyLine(std::string_view l) {
    for (std::string_view key : {"args:", "home:", "stdin:", "status:"})
      if (l.starts_with(key)) return true;
    return false;
  }

  void Line(std::string_view l) {
    if (l.starts_with("===")) {
      EndCase();
      StartCase(TrimBlanks(l.substr(3)));
    } else if (l.starts_with("---")) {
      if (!current_) Fail("section outside a case");
      EndSection();
      StartSection(l.substr(3));
    } else if (IsKeyLine(l)) {
      if (!current_) Fail("key line outside a case");
      EndSection();
      Key(l);
    } else if (section_) {
      section_->lines.push_back(l);
    } else if (current_ && !l.starts_with("#") && !TrimBlanks(l).empty()) {
      Fail("line outside a section: \"" + std::string(l) + "\"");
    }
  }

  void StartCase(std::string_view name) {
    if (name.empty()) Fail("case without a name");
    if (!names_.insert(std::string(name)).second)
      Fail("second case named \"" + std::string(name) + "\"");
    current_.emplace();
    current_->file = file_;
    current_->line = line_;
    current_->name = name;
    keys_.clear();
    sections_.clear();
  }

  void EndCase() {
    EndSection();
    if (!current_) return;
    if (current_->input != Input::kPipe && current_->input != Input::kFile &&
        sections_.count("stdin"))
      throw ParseError{current_->line, "case \"" + current_->name +
                                           "\" has a stdin body but no stdin pipe or file"};
    cases_.push_back(std::move(*current_));
    current_.reset();
  }

  void Key(std::string_view l) {
    size_t colon = l.find(':');
    std::string key(l.substr(0, colon));
    std::string_view value = TrimBlanks(l.substr(colon + 1));
    if (!keys_.insert(key).second) Fail("second \"" + key + ":\" line in the case");
    Case& c = *current_;
    if (key == "args") {
      c.args = SplitArgs(value);
    } else if (key == "home") {
      if (value == "set") c.home = Home::kSet;
      else if (value == "empty") c.home = Home::kEmpty;
      else if (value == "unset") c.home = Home::kUnset;
      else Fail("home: wants set, empty or unset");
    } else if (key == "stdin") {
      if (value == "pipe") c.input = Input::kPipe;
      else if (value == "file") c.input = Input::kFile;
      else if (value == "null") c.input = Input::kNull;
      else if (value == "closed") c.input = Input::kClosed;
      else Fail("stdin: wants pipe, file, null or closed");
    } else {
      Status(value);
    }
  }

  void Status(std::string_view value) {
    Case& c = *current_;
    if (value.starts_with("signal")) {
      std::string_view name = TrimBlanks(value.substr(6));
      if (name.starts_with(":")) name = TrimBlanks(name.substr(1));
      if (name.starts_with("SIG")) name.remove_prefix(3);
      for (const auto& [sig_name, number] : kSignals)
        if (name == sig_name) c.signal = number;
      if (c.signal == 0) Fail("unknown signal \"" + std::string(name) + "\"");
      return;
    }
    if (value.empty() || value.size() > 3 ||
        !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      Fail("status: wants a number from 0 to 255 or \"signal: NAME\"");
    c.status = std::stoi(std::string(value));
    if (c.status > 255) Fail("status: wants a number from 0 to 255");
  }

  std::vector<std::string> SplitArgs(std::string_view s) const {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      if (i == s.size()) return words;
      std::string word;
      while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
        char quote = s[i];
        if (quote == '\'' || quote == '"') {
          size_t close = s.find(quote, i + 1);
          if (close == std::string_view::npos) Fail("unterminated quote in args");
          word.append(s.substr(i + 1, close - i - 1));
          i = close + 1;
        } else {
          word += s[i++];
        }
      }
      words.push_back(std::move(word));
    }
  }

  void StartSection(std::string_view header) {
    std::vector<std::string_view> words = SplitBlanks(header);
    if (words.empty()) Fail("section without a name");
    Section s;
    s.line = line_;
    std::string_view name = words[0];
    size_t flags_from = 1;
    if (name == "stdin") s.kind = Kind::kStdin;
    else if (name == "stdout") s.kind = Kind::kStdout;
    else if (name == "stderr") s.kind = Kind::kStderr;
    else if (name == "lua") s.kind = Kind::kLua;
    else if (name == "file") s.kind = Kind::kFile;
    else if (name == "expect-file") s.kind = Kind::kExpectFile;
    else Fail("unknown section \"" + std::string(name) + "\"");
    std::string id(name);
    if (s.kind == Kind::kFile || s.kind == Kind::kExpectFile) {
      if (words.size() < 2) Fail("--- " + id + " needs a path");
      s.path = words[1];
      CheckPath(s.path);
      id += " " + s.path;
      flags_from = 2;
    }
    for (size_t i = flags_from; i < words.size(); ++i) {
      if (words[i] == "noeol") s.noeol = true;
      else if (words[i] == "esc") s.esc = true;
      else if (words[i] == "glob") s.glob = true;
      else Fail("unknown section flag \"" + std::string(words[i]) + "\"");
    }
    if (s.glob && s.kind != Kind::kStdout && s.kind != Kind::kStderr && s.kind != Kind::kExpectFile)
      Fail("glob only applies to expected output");
    if (!sections_.insert(id).second) Fail("second \"--- " + id + "\" section in the case");
    section_ = std::move(s);
  }

  void CheckPath(std::string_view path) const {
    std::string_view rest = path;
    if (rest.starts_with(kHomeToken)) {
      rest.remove_prefix(kHomeToken.size());
      if (!rest.starts_with("/")) Fail("{HOME} must be followed by \"/\" in a path");
      rest.remove_prefix(1);
    } else if (rest.starts_with("/")) {
      Fail("paths are relative to the temp directory");
    }
    if (rest.empty() || rest.find(kHomeToken) != std::string_view::npos)
      Fail("bad path \"" + std::string(path) + "\"");
    for (const fs::path& part : fs::path(std::string(rest)))
      if (part == "..") Fail("\"..\" in a path leaves the temp directory");
  }

  void EndSection() {
    if (!section_) return;
    Section& s = *section_;
    std::string text;
    for (std::string_view l : s.lines) {
      text.append(l);
      text += '\n';
    }
    if (s.noeol && !text.empty()) text.pop_back();
    if (s.esc) text = Unescape(text, s.line);
    Case& c = *current_;
    switch (s.kind) {
      case Kind::kStdin: c.stdin_ = std::move(text); break;
      case Kind::kStdout: c.out = {std::move(text), s.glob}; break;
      case Kind::kStderr: c.err = {std::move(text), s.glob}; break;
      case Kind::kLua: c.lua = std::move(text); break;
      case Kind::kFile: c.files.emplace_back(s.path, std::move(text)); break;
      case Kind::kExpectFile:
        c.expect_files.emplace_back(s.path, Body{std::move(text), s.glob});
        break;
    }
    section_.reset();
  }

  // Errors name the line of the escape: body lines are joined one to one.
  std::string Unescape(std::string_view text, int header_line) const {
    std::string out;
    int line = header_line + 1;
    for (size_t i = 0; i < text.size(); ++i) {
      char ch = text[i];
      if (ch == '\n') ++line;
      if (ch != '\\') {
        out += ch;
        continue;
      }
      if (++i == text.size()) throw ParseError{line, "backslash at the end of an esc body"};
      switch (text[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'e': out += '\x1b'; break;
        case '\\': out += '\\'; break;
        case 'x': {
          int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
          int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
          if (hi < 0 || lo < 0) throw ParseError{line, "\\x needs two hex digits"};
          out += static_cast<char>(hi * 16 + lo);
          i += 2;
          break;
        }
        default: throw ParseError{line, std::string("unknown escape \\") + text[i]};
      }
    }
    return out;
  }

  std::string file_;
  std::string_view text_;
  int line_ = 0;
  std::vector<Case> cases_;
  std::optional<Case> current_;
  std::optional<Section> section_;
  std::set<std::string> names_;     // case names in this file
  std::set<std::string> keys_;      // key lines of the current case
  std::set<std::string> sections_;  // sections of the current case
};

Case LoadError(const std::string& file, int line, const std::string& message) {
  Case c;
  c.file = file;
  c.line = line;
  c.name = "load error";
  c.test_name = Sanitize(fs::path(file).stem().string()) + "_LOAD_ERROR";
  c.load_error = file + ":" + std::to_string(line) + ": " + message;
  return c;
}

std::vector<Case> LoadFile(const fs::path& path) {
  std::string file = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) return {LoadError(file, 0, "cannot read " + path.string())};
  try {
    std::vector<Case> cases = CaseParser(file, text.str()).Parse();
    if (cases.empty()) return {LoadError(file, 0, "no cases in the file")};
    for (Case& c : cases) c.test_name = Sanitize(path.stem().string()) + "_" + Sanitize(c.name);
    return cases;
  } catch (const ParseError& e) {
    return {LoadError(file, e.line, e.message)};
  }
}

std::vector<Case> LoadAllCases() {
  const fs::path dir = fs::path(KALK_E2E_DIR) / "cases";
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".case") files.push_back(entry.path());
  if (ec) return {LoadError("cases", 0, "cannot list " + dir.string() + ": " + ec.message())};
  if (files.empty()) return {LoadError("cases", 0, "no .case files in " + dir.string())};
  std::sort(files.begin(), files.end());

  std::vector<Case> all;
  std::map<std::string, std::string> seen;  // test name -> where it was defined
  for (const fs::path& path : files) {
    for (Case& c : LoadFile(path)) {
      std::string where = c.file + ":" + std::to_string(c.line);
      auto [it, fresh] = seen.emplace(c.test_name, where);
      if (!fresh) {
        Case dup =
            LoadError(c.file, c.line, "test name " + c.test_name + " also made by " + it->second);
        dup.test_name = c.test_name + "_DUPLICATE_" + std::to_string(c.line);
        all.push_back(std::move(dup));
        continue;
      }
      all.push_back(std::move(c));
    }
  }
  return all;
}

// Output for a failure message: escapes shown as text, one output line per
// message line, so that trailing blanks and control bytes are visible. Long
// texts show only the part around `focus`.
std::string Visible(std::string_view s, size_t focus) {
  constexpr size_t kContext = 1500;
  size_t begin = 0, end = s.size();
  if (s.size() > 2 * kContext) {
    focus = std::min(focus, s.size());
    begin = focus > kContext ? focus - kContext : 0;
    size_t line_start = s.find('\n', begin);
    if (begin > 0 && line_start != std::string_view::npos && line_start < focus)
      begin = line_start + 1;
    end = std::min(s.size(), focus + kContext);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out = "    |";
  if (begin > 0) out += "(" + std::to_string(begin) + " bytes before)\n    |";
  for (size_t i = begin; i < end; ++i) {
    unsigned char ch = s[i];
    switch (ch) {
      case '\n': out += "\\n\n    |"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0x1b: out += "\\e"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (ch < 0x20 || ch >= 0x7f) {
          out += "\\x";
          out += kHex[ch >> 4];
          out += kHex[ch & 15];
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  if (end < s.size()) out += "(" + std::to_string(s.size() - end) + " bytes after)";
  if (out.ends_with("\n    |")) out.resize(out.size() - 6);
  if (s.empty()) out += "(nothing)";
  return out;
}

// Matches `actual` against a glob body. Gives std::nullopt on a match, else
// the furthest offset in `actual` that some way of matching reached.
class Glob {
 public:
  Glob(std::string_view pattern, std::string_view actual) : pat_(pattern), act_(actual) {}

  std::optional<size_t> Mismatch() {
    if (Match(0, 0)) return std::nullopt;
    return furthest_;
  }

 private:
  static bool IsAddrDigit(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

  bool Match(size_t p, size_t a) {
    while (p < pat_.size()) {
      furthest_ = std::max(furthest_, a);
      if (pat_.substr(p).starts_with(kAddrToken)) {
        if (!act_.substr(a).starts_with("0x")) return false;
        size_t end = a + 2;
        while (end < act_.size() && IsAddrDigit(act_[end])) ++end;
        // Longest first; shorter digit runs only matter before a literal digit.
        for (size_t stop = end; stop > a + 2; --stop)
          if (Match(p + kAddrToken.size(), stop)) return true;
        furthest_ = std::max(furthest_, a + 2);
        return false;
      }
      if (a == act_.size() || pat_[p] != act_[a]) return false;
      ++p;
      ++a;
    }
    furthest_ = std::max(furthest_, a);
    return a == act_.size();
  }

  std::string_view pat_, act_;
  size_t furthest_ = 0;
};

std::string Position(std::string_view s, size_t offset) {
  size_t line = 1 + std::count(s.begin(), s.begin() + std::min(offset, s.size()), '\n');
  size_t line_start = s.rfind('\n', offset == 0 ? 0 : offset - 1);
  size_t column =
      offset == 0 || line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return "byte " + std::to_string(offset) + ", line " + std::to_string(line) + ", column " +
         std::to_string(column);
}

void ExpectOutput(const std::string& what, const Body& expected, const std::string& actual) {
  std::optional<size_t> diff;
  if (expected.glob) {
    diff = Glob(expected.text, actual).Mismatch();
  } else if (expected.text != actual) {
    auto at =
        std::mismatch(expected.text.begin(), expected.text.end(), actual.begin(), actual.end());
    diff = at.second - actual.begin();
  }
  if (!diff) return;
  ADD_FAILURE() << what << " differs" << (expected.glob ? " (glob)" : "") << " at "
                << Position(actual, *diff) << " of the actual text\n  expected:\n"
                << Visible(expected.text, *diff) << "\n  actual:\n"
                << Visible(actual, *diff);
}

// Runs the program with the case's input, environment and arguments.
kalktest::PipedResult RunKalk(const Case& c, const std::string& home) {
  kalktest::PipedRun run;
  for (const std::string& a : c.args) run.args.push_back(ReplaceAll(a, kHomeToken, home));
  if (c.home == Home::kSet) run.home = home;
  if (c.home == Home::kEmpty) run.home = "";
  run.cwd = home;
  switch (c.input) {
    case Input::kPipe: run.stdin_kind = kalktest::Stdin::kPipe; break;
    case Input::kFile: run.stdin_kind = kalktest::Stdin::kFile; break;
    case Input::kNull: run.stdin_kind = kalktest::Stdin::kNull; break;
    case Input::kClosed: run.stdin_kind = kalktest::Stdin::kClosed; break;
  }
  run.input = ReplaceAll(c.stdin_, kHomeToken, home);
  run.timeout = kTimeout;
  return kalktest::RunPiped(run);
}

std::string DescribeEnd(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "killed by signal " + SignalName(WTERMSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

fs::path CasePath(const std::string& path, const std::string& home) {
  std::string p = ReplaceAll(path, kHomeToken, home);
  return p.starts_with("/") ? fs::path(p) : fs::path(home) / p;
}

class E2E : public testing::TestWithParam<Case> {};

TEST_P(E2E, Run) {
  const Case& c = GetParam();
  ASSERT_TRUE(c.load_error.empty()) << c.load_error;
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + ": case \"" + c.name + "\"");

  kalktest::TempDir dir;
  ASSERT_FALSE(dir.path().empty()) << "mkdtemp: " << strerror(errno);
  const std::string& home = dir.path();
  if (c.lua) {
    ASSERT_TRUE(
        kalktest::WriteFile(fs::path(home) / ".kalk.lua", ReplaceAll(*c.lua, kHomeToken, home)));
  }
  for (const auto& [path, text] : c.files) {
    ASSERT_TRUE(kalktest::WriteFile(CasePath(path, home), ReplaceAll(text, kHomeToken, home)))
        << path;
  }

  kalktest::PipedResult r = RunKalk(c, home);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_FALSE(r.timed_out) << "no end within " << kTimeout.count()
                            << " s; killed. Output so far:\n  stdout:\n"
                            << Visible(r.out, r.out.size()) << "\n  stderr:\n"
                            << Visible(r.err, r.err.size());
  if (r.timed_out) return;

  ExpectOutput("stdout", {ReplaceAll(c.out.text, kHomeToken, home), c.out.glob}, r.out);
  ExpectOutput("stderr", {ReplaceAll(c.err.text, kHomeToken, home), c.err.glob}, r.err);
  const bool end_ok = c.signal != 0
                          ? WIFSIGNALED(r.wait_status) && WTERMSIG(r.wait_status) == c.signal
                          : WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == c.status;
  EXPECT_TRUE(end_ok) << "expected "
                      << (c.signal != 0 ? "killed by signal " + SignalName(c.signal)
                                        : "exit status " + std::to_string(c.status))
                      << ", got " << DescribeEnd(r.wait_status);
  for (const auto& [path, body] : c.expect_files) {
    bool ok = false;
    std::string text = kalktest::ReadFile(CasePath(path, home), &ok);
    if (!ok) {
      ADD_FAILURE() << "file " << path << " cannot be read after the run";
      continue;
    }
    ExpectOutput("file " + path, {ReplaceAll(body.text, kHomeToken, home), body.glob}, text);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2E, testing::ValuesIn(LoadAllCases()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.test_name; });

// A program that stops reading must not kill the driver with SIGPIPE; the
// write then fails with EPIPE instead. The child restores the default.
[[maybe_unused]] const bool kSigpipeIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;

}  // namespace
