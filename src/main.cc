// kalk: start-up, options, the choice of mode, the line input loop and the
// end of the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calc.h"
#include "data_input.h"
#include "escape.h"
#include "interpreter.h"
#include "lineedit/completion.h"
#include "lineedit/editor.h"
#include "lineedit/terminal.h"
#include "number_print.h"
#include "number_read.h"
#include "options.h"
#include "report.h"
#include "session.h"
#include "stack_view.h"
#include "state_posix.h"
#include "stats.h"
#include "vocab.h"

namespace {

// What the run is doing outside the evaluator, which reports memory that
// runs out on its own, for the message when it runs out here.
const char* g_doing = "starting";

constexpr const char kVersion[] = "2.0.0";

// The usage text around the option lines, which the options table gives,
// and the modes' synopsis, which their table gives.
constexpr const char kUsageHead[] =
    "This is kalk, a reverse polish notation calculator cli.\n"
    "\n"
    "Usage: kalk [-bdvhnH] [-c FILE] [-f N] [-t C]\n"
    "            ";
constexpr const char kUsageOptions[] =
    " [<operator>]\n"
    "\n"
    "Options:\n";
constexpr const char kUsageTail[] =
    "\n"
    "When <operator>  is given, batch  mode ist automatically  enabled. Use\n"
    "this only when working with stdin. E.g.: echo \"2 3 4 5\" | kalk +\n";

// After an unknown option: how to pass a word that begins with "-".
constexpr const char kNoMoreOptions[] = "-- ends the options: every word after it is an argument\n";

// The most undo records --undo keeps: beyond this a typing session could
// never reach them.
constexpr int kMaxUndo = 1000000;

// A fatal start-up error, once everything it left open is closed.
// The message quotes paths and Lua's error texts: in the one safe form.
int fatal(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text::Shown(message, text::kMessageMax, true).c_str());
  return 2;
}

// Standard output that can no longer be written (a closed pipe with SIGPIPE
// ignored, a full disk, an I/O error, a file size limit) ends the run with
// status 1: reading on would only compute results that nobody gets. Output
// is buffered, so the check is a flag test per line, and a flush where the
// program flushes anyway.
class Output {
 public:
  /// Flushes standard output; false once a write to it has failed.
  bool Flush() {
    if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    return Ok();
  }
  /// Whether every write to standard output so far succeeded.
  /// Piped input asks after every line: the failure's handling stays out
  /// of that path.
  bool Ok() {
    if (error_ == 0 && ferror_unlocked(stdout)) [[unlikely]]
      noteFailure();
    return error_ == 0;
  }
  /// Says once, on standard error, why the output failed; the exit status.
  int Report() {
    if (!reported_) {
      reported_ = true;
      std::fprintf(stderr, "error: cannot write the output: %s\n", std::strerror(error_));
    }
    return 1;
  }
  /// The exit status of a run that earned `status` otherwise.
  int Status(int status) { return Flush() ? status : Report(); }

 private:
  [[gnu::noinline, gnu::cold]] void noteFailure() {
    int e = errno;
    // The failed write dropped its buffer; what came after it gives the
    // error afresh, in case errno changed since.
    if (__fpending(stdout) > 0 && std::fflush(stdout) != 0) e = errno;
    error_ = e != 0 ? e : EIO;
  }

  int error_ = 0;
  bool reported_ = false;
};

// "quit" and "exit": the process ends at once, closing nothing, with the
// status the run has earned; whatever was printed must still reach its reader.
[[noreturn]] void quit(const kalk::Calc& calc, Output& output) {
  std::_Exit(output.Status(calc.ExitStatus()));
}

// The Lua state may take half of the machine's memory: a runaway script
// fails with Lua's memory error long before the kernel ends the process.
std::size_t scriptMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return kalk::Interpreter::kUnlimited;
  return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page_size);
}

// A closed standard descriptor would be handed to the next file we open, and
// output meant for the terminal would land in the history file. Park
// /dev/null there instead. Returns whether standard input was closed.
// Standard output gets it for reading only: the results are lost all the
// same, so the first write must fail (EBADF) and the run report it.
bool occupyClosedDescriptors() {
  bool stdin_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (lineedit::IsOpen(fd)) continue;
    if (fd == 0) stdin_closed = true;
    int null = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return stdin_closed;
}

// Whether the loop will show a prompt: a terminal to read, and one to
// write to (as the line editor decides).
bool willPrompt(bool stdin_closed) {
  return !stdin_closed && lineedit::IsTerminal(STDIN_FILENO) &&
         (lineedit::IsTerminal(STDOUT_FILENO) || lineedit::IsTerminal(STDERR_FILENO));
}

// Whether standard input is not a character device (a pipe or a file rather
// than a terminal or the null device). A closed input counts as not one.
bool inputIsStdin(bool stdin_closed) {
  if (stdin_closed) return true;
  struct stat st;
  if (fstat(0, &st) != 0) return true;
  return !S_ISCHR(st.st_mode);
}

std::string homePath(const char* suffix) {
  const char* home = std::getenv("HOME");
  std::string path = home != nullptr ? home : "";
  return path + suffix;
}

// The width that hist fills: the terminal's, else COLUMNS up to the widest
// that a terminal can tell (its window size holds 16 bits), else 80.
int outputColumns() {
  const int terminal = lineedit::TerminalColumns(STDOUT_FILENO);
  if (terminal > 0) return terminal;
  const char* env = std::getenv("COLUMNS");
  if (env != nullptr && *env != '\0') {
    char* end;
    const long n = std::strtol(env, &end, 10);
    if (*end == '\0' && n > 0) return static_cast<int>(std::min(n, 65535L));
  }
  return 80;
}

// Whether the locale's character set is UTF-8, read from the variables
// rather than through setlocale, which would change how numbers print.
bool localeIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return kalk::LocaleIsUtf8(value);
  }
  return false;
}

// SIGINT and SIGTERM stop a running script function before they end the loop.
void interruptScript(void* interpreter) {
  static_cast<kalk::Interpreter*>(interpreter)->Interrupt();
}

// What Tab completes: first the names that change during the run, asked for
// at every Tab, then the words of the table.
lineedit::CompletionNode completionTree(const kalk::Calc& calc) {
  lineedit::CompletionNode root;
  lineedit::CompletionNode names;
  names.dynamic = [&calc](const std::string&) {
    std::vector<std::string> words = calc.CompletionNames();
    for (std::string& word : words) word += ' ';
    return words;
  };
  root.children.push_back(std::move(names));
  for (std::string_view word : kalk::CompletionWords()) {
    lineedit::CompletionNode node;
    node.word = std::string(word) + " ";
    root.children.push_back(std::move(node));
  }
  return root;
}

// How standard input is read, from the options.
struct Input {
  bool numbers_only = false;  ///< -n: data, numbers only
  bool header = false;        ///< -H: the first line is a header
  /// -f, -t or --skip-na: data read by fields (DataInput), numbers only.
  std::optional<kalk::DataOptions> data;
  /// --stats: printed at the end in place of the operator argument's result.
  std::vector<kalk::NamedStatistic> statistics;
  /// The words of the data run and are noted: there is an operator argument
  /// or --stats, which the words would change.
  bool note_words = false;
};

// At the end of data whose words ran (DataWords::kNote): how many, where the
// first was, and the option that refuses them.
void noteWords(const kalk::Calc& calc, Output& output) {
  const kalk::Calc::NotedWords& noted = calc.noted_words;
  if (noted.count == 0) return;
  output.Flush();
  if (noted.count == 1) {
    std::fprintf(stderr, "note: 1 word of the input ran as a command (%s); -n reads numbers only\n",
                 noted.first.c_str());
  } else {
    std::fprintf(stderr,
                 "note: %" PRIu64
                 " words of the input ran as commands, the first at %s; -n reads numbers only\n",
                 noted.count, noted.first.c_str());
  }
}

// Data that SIGINT or SIGTERM cut short still gets the operator argument's
// result, but must not pass for the whole: the run says so on standard error
// and ends as the signal would have it, 128 plus its number. At a terminal a
// signal is just the user's way out. Returns that status, or -1.
int reportInterruptedData(int signal, std::uint64_t line, Output& output) {
  if (signal == 0 || lineedit::IsTerminal(STDIN_FILENO)) return -1;
  output.Flush();
  std::fprintf(stderr, "interrupted by %s at line %" PRIu64 ": the result covers the lines read\n",
               signal == SIGINT ? "SIGINT" : "SIGTERM", line);
  return 128 + signal;
}

// The interactive session's own features, which one-shot and piped runs
// never have: the stack drawn above the prompt (printed after each line at
// a terminal without escape sequences) and, with --resume, the state file,
// read at the start and written at every end, SIGHUP's included.
struct SessionOptions {
  bool resume = false;         ///< --resume
  bool display_given = false;  ///< the command line chose the display mode
  bool angle_given = false;    ///< the command line chose the angle mode
};

volatile sig_atomic_t g_hung_up = 0;
lineedit::Editor* g_hangup_editor = nullptr;

void onHangup(int) {
  g_hung_up = 1;
  if (g_hangup_editor != nullptr) g_hangup_editor->Close();
}

class Session {
 public:
  Session(const SessionOptions& options, kalk::Calc& calc) : options_(options), calc_(calc) {}

  /// At the start of an interactive session.
  void Start(lineedit::Editor* editor) {
    editor_ = editor;
    const char* term = std::getenv("TERM");
    dumb_ = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    if (options_.resume) {
      path_ = kalk::StatePath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
      kalk::SessionState state;
      std::string message;
      const kalk::LoadStatus loaded =
          path_.empty() ? kalk::LoadStatus::kAbsent : kalk::LoadStateFile(path_, &state, &message);
      // The user asked for the state to last: a session that cannot keep it says so.
      if (path_.empty()) {
        message =
            "error: no place for the state file without HOME or XDG_STATE_HOME: the session is "
            "not saved";
      }
      if (!message.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", message.c_str());
      }
      // Without a state read, the modes stay those of the script's options.
      if (loaded == kalk::LoadStatus::kLoaded) {
        kalk::GiveState(calc_, std::move(state), options_.display_given, options_.angle_given);
      }
      // A hung-up terminal ends the session as its other ends do: saved.
      g_hangup_editor = editor;
      struct sigaction sa {};
      sa.sa_handler = onHangup;
      sigfillset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(SIGHUP, &sa, nullptr);
    }
    ShowStack();
  }

  /// After each line: the stack as it is now.
  void ShowStack() {
    if (editor_ == nullptr) return;
    const std::size_t levels = calc_.modes.shown;
    // The editor leaves the last column free, as terminals wrap there.
    const int columns = (calc_.columns != nullptr ? calc_.columns() : 80) - 1;
    std::vector<std::string> lines = kalk::StackLines(
        calc_.stack.values(), levels, calc_.modes.display, static_cast<std::size_t>(columns));
    if (!dumb_) {
      editor_->SetLinesAbove(std::move(lines));
      return;
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }

  /// When the window changes size: the levels laid out for its width. A
  /// terminal without escape sequences has them printed once, after the line.
  void Resized() {
    if (!dumb_) ShowStack();
  }

  /// At every end of the session; a hang-up then ends the process by its
  /// signal, as it would have without us.
  void End() {
    if (!options_.resume || editor_ == nullptr || ended_) return;
    ended_ = true;
    g_hangup_editor = nullptr;
    std::string message;
    if (!path_.empty() && !kalk::SaveStateFile(path_, kalk::TakeState(calc_), &message)) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", message.c_str());
    }
    if (g_hung_up) {
      std::fflush(stdout);
      signal(SIGHUP, SIG_DFL);
      raise(SIGHUP);
    }
  }

 private:
  const SessionOptions& options_;
  kalk::Calc& calc_;
  lineedit::Editor* editor_ = nullptr;  ///< set for an interactive session
  std::string path_;
  bool dumb_ = false;
  bool ended_ = false;
};

// "quit" and "exit" in the input: the session ends, and what the editor
// holds goes out first.
[[noreturn]] void quitInput(lineedit::Editor& editor, const kalk::Calc& calc, Session& session,
                            Output& output) {
  session.End();
  editor.Flush();
  noteWords(calc, output);
  quit(calc, output);
}

// The line editor's settings for the calculator. `editor` is where the
// editor they make will be, which a failed flush closes.
lineedit::Settings editorSettings(const kalk::Calc& calc, const lineedit::CompletionNode* completer,
                                  Session& session, Output& output,
                                  std::unique_ptr<lineedit::Editor>* editor) {
  lineedit::Settings settings;
  settings.prompt = calc.Prompt();
  settings.history_file = homePath("/.kalk-history");
  settings.history_limit = 500;
  settings.save_history = true;
  settings.completer = completer;
  settings.interrupt_text = "^C";
  settings.eof_text = "exit";
  settings.utf8 = calc.utf8;
  // NO_COLOR set to anything but the empty text turns colour off (no-color.org).
  const char* no_colour = std::getenv("NO_COLOR");
  settings.colour = no_colour == nullptr || *no_colour == '\0';
  // Piped input is read in blocks: flush only when the reader may wait. A
  // flush that fails ends the input rather than wait for more of it.
  settings.before_wait = [&output, editor] {
    if (!output.Flush()) (*editor)->Close();
  };
  // The levels are laid out for the width: a cut would hide the short ones.
  settings.on_resize = [&session] { session.Resized(); };
  return settings;
}

// Reads and evaluates the input lines. Returns whether the input was read
// whole: not cut by a read error, nor by a word among the numbers of -n or
// a line that -f cannot read, nor by memory that runs out, which end the
// input since the result of the rest would be wrong.
bool readLoop(kalk::Calc& calc, lineedit::Editor& editor, const Input& input, Session& session,
              Output& output) {
  std::optional<kalk::DataInput> data;
  if (input.data) data.emplace(calc, *input.data);
  auto evaluate = [&calc, &data](std::string_view line) {
    return data ? data->Line(line) : calc.Eval(line);
  };
  bool refused = false;
  if (editor.interactive()) {
    if (input.header) {
      const lineedit::ReadResult r = editor.Read();
      if (data && r.status == lineedit::ReadStatus::kLine) data->Header(r.line);
    }
    calc.data_words = input.numbers_only ? kalk::DataWords::kRefuse : kalk::DataWords::kRun;
    session.Start(&editor);
    editor.SetPrompt(calc.Prompt());
    for (;;) {
      if (!output.Flush()) break;
      lineedit::ReadResult r = editor.Read();
      if (r.status != lineedit::ReadStatus::kLine) break;
      // A line that runs out of memory fails whole: what it changed goes
      // back, as far as the undo levels reach.
      const std::uint64_t backups = calc.stack.backups;
      const kalk::Outcome outcome = evaluate(r.line);
      if (outcome == kalk::Outcome::kQuit) quitInput(editor, calc, session, output);
      if (outcome == kalk::Outcome::kOutOfMemory) calc.GiveBackSince(backups);
      if (!output.Ok()) break;
      session.ShowStack();
      editor.SetPrompt(calc.Prompt());
    }
  } else {
    // Piped lines go straight from the editor's buffer to the evaluator, one
    // by one, with no prompt to build.
    calc.SendFailuresTo(stderr);
    calc.SetLineSource([&editor] { return editor.LineNumber(); });
    if (input.header) {
      const lineedit::ReadResult r = editor.Read();
      refused = data && r.status == lineedit::ReadStatus::kLine && !data->Header(r.line);
    }
    calc.data_words = input.numbers_only ? kalk::DataWords::kRefuse
                      : input.note_words ? kalk::DataWords::kNote
                                         : kalk::DataWords::kRun;
    // One loop for each reader, so that the plain one stays as lean as before.
    auto readAll = [&](auto read) {
      editor.ReadEach([&](std::string_view line) {
        const kalk::Outcome outcome = read(line);
        if (outcome != kalk::Outcome::kContinue) [[unlikely]] {
          if (outcome == kalk::Outcome::kQuit) quitInput(editor, calc, session, output);
          refused = true;
          return false;
        }
        return output.Ok();
      });
    };
    if (!refused && data) {
      readAll([&data](std::string_view line) { return data->Line(line); });
    } else if (!refused) {
      readAll([&calc](std::string_view line) { return calc.Eval(line); });
    }
    // What follows is no input line.
    calc.SetLineSource(nullptr);
  }
  calc.data_words = kalk::DataWords::kRun;
  // Input that could not be read is no input that ended: the operator
  // argument would give a result for part of it.
  const int read_error = editor.ReadError();
  if (read_error == ENOMEM) {
    // A line too long for the memory there is.
    calc.Fail("error: out of memory while reading line " + std::to_string(editor.LineNumber() + 1));
  } else if (read_error != 0) {
    calc.Fail(std::string("error: cannot read the input: ") + std::strerror(read_error));
  }
  return read_error == 0 && !refused;
}

// The operator argument, after input that was read whole: it folds the
// stack in batch mode.
void runOperator(kalk::Calc& calc, const std::string& op, lineedit::Editor& editor,
                 Session& session, Output& output) {
  if (!output.Ok()) return;
  calc.batch = true;
  if (calc.Eval(op) == kalk::Outcome::kQuit) quitInput(editor, calc, session, output);
}

// Runs the loop; false with *error when the line editor cannot be created.
// *status is the exit status the run must end with whatever else it earned,
// or -1.
bool runLoop(kalk::Calc& calc, kalk::Interpreter* interpreter, const std::vector<std::string>& args,
             const Input& input, const SessionOptions& session_options, bool stdin_closed,
             Output& output, int* status, std::string* error) {
  const lineedit::CompletionNode completer = completionTree(calc);  // outlives the editor
  Session session(session_options, calc);                           // outlives the editor too
  std::unique_ptr<lineedit::Editor> editor;
  editor =
      lineedit::Editor::Create(editorSettings(calc, &completer, session, output, &editor), error);
  if (!editor) return false;
  editor->CaptureSignals();
  g_doing = "reading the input";
  if (interpreter != nullptr) lineedit::SetInterruptHook(interruptScript, interpreter);
  if (inputIsStdin(stdin_closed)) calc.ToggleStdin();
  const bool whole = readLoop(calc, *editor, input, session, output);
  // Taken before the operator argument runs: a signal during it does not cut the input.
  const int cut_by = lineedit::CaughtTermination();
  if (args.size() == 1 && whole) runOperator(calc, args[0], *editor, session, output);
  if (!input.statistics.empty() && whole && output.Ok()) {
    calc.out.Write(kalk::StatisticsText(input.statistics, calc.stack.values(), calc.modes.display));
  }
  // Data cut short says so, which is the note that matters then.
  if (cut_by == 0) noteWords(calc, output);
  lineedit::SetInterruptHook(nullptr, nullptr);
  *status = reportInterruptedData(cut_by, editor->LineNumber(), output);
  output.Flush();
  editor->Close();
  session.End();
  return true;
}

// Standard streams fit for the run; returns whether standard input was closed.
bool prepareStreams() {
  // Past a file size limit (ulimit -f) a write then fails with EFBIG, which
  // every writer handles, instead of killing the run midway.
  signal(SIGXFSZ, SIG_IGN);
  const bool stdin_closed = occupyClosedDescriptors();
  // Output to a pipe or a file goes out in blocks as large as those the
  // editor reads, rather than the C library's small ones: about one write
  // per block of piped input.
  static char output_buffer[std::size_t{1} << 16];
  if (!lineedit::IsTerminal(STDOUT_FILENO)) {
    std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  }
  return stdin_closed;
}

// The values of text options that may be given empty: a command line's
// word holds no NUL, so this one means "not given".
const std::string kNotGiven(1, '\0');

// What the command line asks for besides the settings of the calculator.
struct Request {
  bool version = false;
  bool help = false;
  bool debug = false;
  std::string config;
  Input input;
  std::string field = kNotGiven;       ///< -f
  std::string delimiter = kNotGiven;   ///< -t
  bool skip_missing = false;           ///< --skip-na
  std::string statistics = kNotGiven;  ///< --stats
  SessionOptions session;
  std::vector<std::string> args;  ///< the words left over
};

// The message of an option's value that is wrong.
std::string invalidValue(const char* option, const std::string& value, const std::string& why) {
  return "invalid argument " + kalk::Quote(value) + " for " + kalk::Quote(option) + " flag: " + why;
}

// The arguments of one-shot mode as the one line it evaluates.
std::string joined(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line.push_back(' ');
    line += args[i];
  }
  return line;
}

// `line` quoted for the shell as one word.
std::string shellQuoted(const std::string& line) {
  std::string quoted = "'";
  for (char c : line) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

// How the data is read, from -f, -t, --skip-na and --stats; the message when
// they do not fit together.
std::optional<std::string> readDataOptions(Request* request) {
  Input& input = request->input;
  const bool field = request->field != kNotGiven;
  const bool delimiter = request->delimiter != kNotGiven;
  std::string why;
  kalk::DataOptions data;
  if (field && !kalk::ReadFieldOption(request->field, input.header, &data, &why)) {
    return invalidValue("-f, --field", request->field, why);
  }
  if (delimiter && !kalk::ReadDelimiterOption(request->delimiter, &data, &why)) {
    return invalidValue("-t, --delimiter", request->delimiter, why);
  }
  if (delimiter && !field && !input.numbers_only) {
    return "-t, --delimiter splits the fields of -f or -n: give one of them too";
  }
  if (request->skip_missing && !field && !input.numbers_only) {
    return "--skip-na skips the missing values of -n or -f: give one of them too";
  }
  data.skip_missing = request->skip_missing;
  if (field || delimiter || request->skip_missing) input.data = std::move(data);
  // One-shot mode reads no data, which these options are for.
  if (input.data && request->args.size() >= 2) {
    return std::string(field       ? "-f, --field"
                       : delimiter ? "-t, --delimiter"
                                   : "--skip-na") +
           " reads standard input, which kalk does not read when given two or more arguments; to "
           "read it, quote them as one: kalk " +
           shellQuoted(joined(request->args));
  }
  if (request->statistics != kNotGiven) {
    std::string_view bad;
    if (!kalk::ParseStatistics(request->statistics, &input.statistics, &bad)) {
      return invalidValue(
          "--stats", request->statistics,
          bad.empty() ? "a name is empty" : "no statistic is named " + std::string(bad));
    }
    if (!request->args.empty()) {
      return "--stats prints its statistics in place of an operator argument: give one of them";
    }
  }
  input.note_words = request->args.size() == 1 || !input.statistics.empty();
  return std::nullopt;
}

// The options, bound to *request and the calculator's settings, and to
// `modes` for the display modes.
std::vector<kalk::OptionSpec> optionTable(kalk::Calc& calc, Request* request,
                                          kalk::ModeOptions& modes,
                                          const std::string& default_config) {
  std::vector<kalk::OptionSpec> options = {
      {.name = "batchmode",
       .letter = 'b',
       .help = "batch mode",
       .flag = &calc.batch,
       .usage = "enable batch mode"},
      {.name = "debug",
       .letter = 'd',
       .help = "debug mode",
       .flag = &request->debug,
       .usage = "enable debug mode"},
      {.name = "version",
       .letter = 'v',
       .help = "show version",
       .flag = &request->version,
       .usage = "show version"},
      {.name = "help",
       .letter = 'h',
       .help = "show usage",
       .flag = &request->help,
       .usage = "show help"},
      {.name = "config",
       .letter = 'c',
       .help = "config file (lua format)",
       .text = &request->config,
       .default_text = default_config,
       .usage_value = " FILE",
       .usage = "read the Lua configuration script FILE (default ~/.kalk.lua)"},
      {.name = "numbers",
       .letter = 'n',
       .help = "standard input holds numbers only",
       .flag = &request->input.numbers_only,
       .usage = "standard input holds numbers only: other words are errors"},
      {.name = "header",
       .letter = 'H',
       .help = "skip the first line of standard input",
       .flag = &request->input.header,
       .usage = "skip the first line of standard input"},
      {.name = "field",
       .letter = 'f',
       .help = "read only this field of each line, numbers only (with -H also by its name)",
       .text = &request->field,
       .usage_value = " N",
       .usage = "read field N of each line, numbers only; with -H, N may be its name"},
      {.name = "delimiter",
       .letter = 't',
       .help = "split the fields of -f and -n at this character instead of at blanks",
       .text = &request->delimiter,
       .usage_value = " C",
       .usage = "split the fields of -f or -n at the character C, not at blanks"},
      {.name = "skip-na",
       .letter = 0,
       .help = "with -n or -f, skip and count missing values (NA, N/A, NaN, null, empty)",
       .flag = &request->skip_missing,
       .usage = "with -n or -f: skip NA, N/A, NaN, null and empty fields"},
      {.name = "stats",
       .letter = 0,
       .help = "print these statistics at the end of the input (count,mean,p95,...)",
       .text = &request->statistics,
       .usage_value = "=LIST",
       .usage = "print the statistics of LIST (count,mean,p95,...) at the end"},
  };
  modes.AddTo(&options);
  options.push_back(
      {.name = "stack",
       .letter = 0,
       .help = "at the prompt, draw this many levels of the stack above it (0 to 100)",
       .number = [&calc](int n) { calc.modes.shown = static_cast<std::uint8_t>(n); },
       .max = kalk::kMaxShown,
       .usage_value = "=N",
       .usage = "draw the top N levels of the stack above the prompt"});
  options.push_back({.name = "bins",
                     .letter = 0,
                     .help = "the number of bins hist draws (1 to 200)",
                     .number = [&calc](int n) { calc.hist_bins = static_cast<std::size_t>(n); },
                     .min = 1,
                     .max = static_cast<int>(kalk::kMostBins),
                     .usage_value = "=N",
                     .usage = "hist draws N bins, of a round width where one fits"});
  options.push_back({.name = "undo",
                     .letter = 0,
                     .help = "keep this many undo records (1 to 1000000)",
                     .number = [&calc](int n) { calc.SetUndoLevels(static_cast<std::size_t>(n)); },
                     .min = 1,
                     .max = kMaxUndo,
                     .usage_value = "=N",
                     .usage = "keep N undo records (default 1), for undo and redo"});
  options.push_back(
      {.name = "resume",
       .letter = 0,
       .help = "at the prompt, start with the state of the last session and save it at the end",
       .flag = &request->session.resume,
       .usage = "start where the last session at the prompt ended"});

  return options;
}

// Parses the command line into *request and the calculator's settings,
// after `defaults` (the script's options, as words), which it overrides.
// Returns the exit status of a run that ends here (an option error, the
// version or help option), or nothing to go on.
std::optional<int> parseCommandLine(int argc, char** argv, kalk::Calc& calc, Output& output,
                                    Request* request,
                                    const std::vector<std::string>& defaults = {}) {
  const std::string default_config = homePath("/.kalk.lua");
  request->config = default_config;
  kalk::ModeOptions modes(&calc.modes);
  const std::vector<kalk::OptionSpec> options = optionTable(calc, request, modes, default_config);

  std::vector<std::string> words = defaults;
  words.insert(words.end(), argv + (argc > 0 ? 1 : 0), argv + argc);
  // A negative number is an operand, not an option: kalk 3 -2 x. So is a
  // whole-number literal too long for a double, which draws its own message.
  kalk::ParseResult parsed = kalk::ParseOptions(options, words, [](std::string_view word) {
    double value;
    return kalk::ParseNumber(word, &value) || kalk::IsInexactWholeLiteral(word);
  });
  if (!parsed.ok) {
    // The message and the program's name quote the command line.
    const std::string program = text::Shown(argc > 0 ? argv[0] : "kalk", text::kQuotedMax);
    const std::string message = text::Shown(parsed.error, text::kMessageMax);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    if (parsed.unknown_option) std::fputs(kNoMoreOptions, stderr);
    std::fputs(kalk::OptionSummary(options, program).c_str(), stderr);
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    return 2;
  }
  if (request->version) {
    std::printf("This is kalk version %s\n", kVersion);
    return output.Status(0);
  }
  if (request->help) {
    std::fputs(kUsageHead, stdout);
    std::fputs(kalk::ModeSynopsis().c_str(), stdout);
    std::fputs(kUsageOptions, stdout);
    std::fputs(kalk::OptionUsage(options).c_str(), stdout);
    std::fputs(kUsageTail, stdout);
    return output.Status(0);
  }
  // A base wins over --fix, --sci and --eng, and the larger base over the smaller.
  modes.Finish();
  // Those of the command line alone win over a resumed session's.
  if (defaults.empty()) {
    request->session.display_given = calc.modes.display.form != kalk::Display::kShortest;
    request->session.angle_given = calc.modes.degrees;
  }
  request->args = std::move(parsed.args);
  if (std::optional<std::string> error = readDataOptions(request)) return fatal(*error);
  return std::nullopt;
}

// The Lua state serves the configuration script alone: without one,
// creating and closing it would be most of what a one-shot run costs.
// Returns false with *error when the script fails to load.
bool startScript(const Request& request, kalk::FuncRegistry& registry, kalk::Calc& calc,
                 std::unique_ptr<kalk::Interpreter>* interpreter, std::string* error) {
  struct stat st;
  if (stat(request.config.c_str(), &st) != 0) return true;
  *interpreter =
      std::make_unique<kalk::Interpreter>(&registry, calc.out, request.debug, scriptMemoryLimit());
  auto set = [&calc](std::string_view name, double value) { calc.registers.Set(name, value); };
  (*interpreter)->SetRegisterSetter({kalk::Registers::ValidName, kalk::Registers::kNameRule, set});
  if (!(*interpreter)->Load(request.config, error)) {
    interpreter->reset();
    return false;
  }
  calc.SetInterpreter(interpreter->get());
  return true;
}

// The script's table `options` as option words ("--stack=4"), for an
// interactive session; false with *error, which names the script and the
// field, for a field that is no option it may set or has no fitting value.
// It may set what a session at the prompt uses, not what picks the script,
// ends the run or concerns piped input.
bool scriptOptionWords(kalk::Interpreter& interpreter, const std::vector<kalk::OptionSpec>& table,
                       const std::string& script, std::vector<std::string>* words,
                       std::string* error) {
  std::vector<kalk::ScriptOption> fields;
  if (!interpreter.Options(&fields, error)) {
    *error = "error: " + script + ": " + *error;
    return false;
  }
  for (const kalk::ScriptOption& field : fields) {
    auto fail = [&](const std::string& problem) {
      *error = "error: " + script + ": options";
      if (!field.name.empty()) *error += "." + field.name;
      *error += ": " + problem;
      return false;
    };
    if (field.name.empty()) return fail("a key that is no name");
    const kalk::OptionSpec* spec = nullptr;
    for (const kalk::OptionSpec& o : table) {
      if (field.name == o.name) spec = &o;
    }
    static constexpr std::string_view kNotHere[] = {"config",  "help",   "version", "debug",
                                                    "numbers", "header", "field",   "delimiter",
                                                    "skip-na", "stats"};
    if (spec == nullptr || (spec->flag == nullptr && spec->number == nullptr) ||
        std::find(std::begin(kNotHere), std::end(kNotHere), field.name) != std::end(kNotHere)) {
      return fail("no option that the script can set");
    }
    if (spec->flag != nullptr) {
      if (field.kind != kalk::ScriptOption::kBoolean) {
        return fail("must be true or false, not a " + field.type);
      }
      words->push_back("--" + field.name + (field.boolean ? "=true" : "=false"));
      continue;
    }
    const double v = field.number;
    if (field.kind != kalk::ScriptOption::kNumber || !(v >= spec->min && v <= spec->max) ||
        v != std::floor(v)) {
      return fail("must be a whole number from " + std::to_string(spec->min) + " to " +
                  std::to_string(spec->max));
    }
    words->push_back("--" + field.name + "=" + std::to_string(static_cast<int>(v)));
  }
  return true;
}

// Whether standard input holds data that a one-shot run leaves unread: a
// pipe, or a regular file with bytes in it. Not read to find out, which
// could wait or take what another program meant to read.
bool inputWaits(bool stdin_closed) {
  struct stat st;
  if (stdin_closed || fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size > 0);
}

// One-shot mode: the arguments joined into one line, evaluated once.
void runOneShot(kalk::Calc& calc, const std::vector<std::string>& args, bool stdin_closed,
                Output& output) {
  calc.stdin_ = true;
  calc.SendFailuresTo(stderr);
  const std::string line = joined(args);
  // A statistic of no values is almost surely meant for that data, which
  // one operator argument reads.
  if (inputWaits(stdin_closed)) {
    calc.unread_input =
        "error: no values: kalk reads no standard input when given two or more arguments; to read "
        "it, quote them as one: kalk " +
        shellQuoted(line);
  }
  if (calc.Eval(line) == kalk::Outcome::kQuit) quit(calc, output);
}

int run(int argc, char** argv) {
  const bool stdin_closed = prepareStreams();
  kalk::FuncRegistry registry;
  std::unique_ptr<kalk::Calc> calc = kalk::NewCalc(stdout, &registry);
  calc->columns = outputColumns;
  calc->utf8 = localeIsUtf8();
  Output output;
  Request request;
  if (const std::optional<int> ended = parseCommandLine(argc, argv, *calc, output, &request)) {
    return *ended;
  }
  if (request.debug) calc->ToggleDebug();

  std::unique_ptr<kalk::Interpreter> interpreter;
  std::string error;
  if (!startScript(request, registry, *calc, &interpreter, &error)) return fatal(error);
  // The script's options give defaults to a session at the prompt alone, so
  // that a one-shot or piped run gives the same output on every machine.
  if (interpreter != nullptr && request.args.size() < 2 && willPrompt(stdin_closed)) {
    std::vector<std::string> defaults;
    {
      Request scratch;
      kalk::Modes modes_scratch;
      kalk::ModeOptions modes(&modes_scratch);
      const std::vector<kalk::OptionSpec> table =
          optionTable(*calc, &scratch, modes, request.config);
      if (!scriptOptionWords(*interpreter, table, request.config, &defaults, &error)) {
        interpreter.reset();
        return fatal(error);
      }
    }
    if (!defaults.empty()) {
      calc->modes = {};
      const SessionOptions given = request.session;
      parseCommandLine(argc, argv, *calc, output, &request, defaults);
      request.session.display_given = given.display_given;
      request.session.angle_given = given.angle_given;
    }
  }
  int forced = -1;
  if (request.args.size() >= 2) {
    runOneShot(*calc, request.args, stdin_closed, output);
  } else if (!runLoop(*calc, calc->interpreter, request.args, request.input, request.session,
                      stdin_closed, output, &forced, &error)) {
    interpreter.reset();
    return fatal(error);
  }
  g_doing = "ending";
  const int status = output.Status(forced >= 0 ? forced : calc->ExitStatus());
  interpreter.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // Out of memory, since nothing else throws: said after what was
    // printed, without needing memory for it. The objects are gone by now,
    // so the terminal is back in its mode.
    std::fflush(stdout);
    const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
                        dynamic_cast<const std::length_error*>(&e) != nullptr;
    std::fputs(memory ? "error: out of memory while " : "error: ", stderr);
    std::fputs(memory ? g_doing : e.what(), stderr);
    std::fputc('\n', stderr);
    return g_doing == std::string_view("starting") ? 2 : 1;
  }
}
