// A small terminal line editor: prompt, emacs-style keys, history file,
// incremental search and Tab completion. Input that is not a terminal is read
// as plain lines and kept out of the history. Knows nothing of the program
// that uses it.
//
// Threads: Create, Read, ReadEach, SetPrompt, SetLinesAbove and Flush belong
// to one thread. Close may be called from any thread and from a signal
// handler, any number of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lineedit/completion.h"

namespace lineedit {

struct Settings {
  std::string prompt;
  /// Read, trimmed and appended to only when the editor is interactive;
  /// empty: history in memory only.
  std::string history_file;
  std::size_t history_limit = 500;
  bool save_history = true;                   ///< store accepted lines (typed ones only)
  const CompletionNode* completer = nullptr;  ///< not owned; may be null
  std::string interrupt_text = "^C";          ///< shown on Control-C
  std::string eof_text = "exit";              ///< shown on Control-D at an empty line
  /// The terminal's type, as TERM names it; nullopt: TERM of the
  /// environment. Unset, empty or "dumb": a terminal that takes no escape
  /// sequences, so the prompt is written without them and the terminal's
  /// own line editing reads the line (the history file is still used).
  std::optional<std::string> term;
  /// false: the prompt is shown without its colours, as NO_COLOR asks.
  bool colour = true;
  /// Lines drawn above the prompt line by the first Read (SetLinesAbove
  /// sets them for later ones).
  std::vector<std::string> lines_above;
  /// The terminal shows UTF-8: a line above the prompt that is cut ends in
  /// "…", else in "...".
  bool utf8 = false;
  /// Called before a read may wait for input, so that the caller can flush
  /// what it has buffered for its reader. May be empty.
  std::function<void()> before_wait;
  /// Called when the window changes size, before the redraw, so that the
  /// caller can set lines above that fit the new width. May be empty.
  std::function<void()> on_resize;
  int input_fd = 0;
  int output_fd = 1;
};

enum class ReadStatus { kLine, kInterrupted, kEof };

/// A callable of the caller that takes a line and returns whether to read on,
/// such as a lambda; referred to, not copied, so it must outlive the call
/// that it is passed to.
class LineSink {
 public:
  template <typename Take>
  requires(!std::is_same_v<std::remove_cvref_t<Take>, LineSink> &&
           std::is_invocable_r_v<bool, Take&, std::string_view>)
      LineSink(Take&& take)  // implicit, so that the caller passes its lambda as it is
      : take_(const_cast<void*>(static_cast<const void*>(&take))),
        call_([](void* f, std::string_view line) -> bool {
          return (*static_cast<std::remove_reference_t<Take>*>(f))(line);
        }) {}
  bool operator()(std::string_view line) const { return call_(take_, line); }

 private:
  void* take_;
  bool (*call_)(void* take, std::string_view line);
};

struct ReadResult {
  ReadStatus status;
  /// The line without its line end; valid until the next call of Read.
  std::string_view line;
};

class Editor {
 public:
  /// Returns null and sets *error when the editor cannot be set up.
  static std::unique_ptr<Editor> Create(const Settings& settings, std::string* error);
  virtual ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  /// Reads one line. The caller flushes its own buffered output first.
  /// At a terminal, once a read gave a line, the keys typed until the next
  /// read are kept for it, in order: meanwhile the terminal echoes nothing,
  /// takes no key for its own line editing and holds no output for
  /// Control-S, while its output processing and the signals of keys
  /// (Control-C, Control-Z) stay as they were; a stop gives the terminal its
  /// own mode until the process goes on in the foreground. Close, Flush, the
  /// end of the editor or of the process put the terminal's own mode back.
  virtual ReadResult Read() = 0;
  /// Reads lines as Read does and hands each to take(line), until take
  /// returns false or a Read would give no line; returns that Read's status,
  /// or kLine when take stopped. One call for all the lines of a pipe spares
  /// a call per line; nothing is read sooner than Read would.
  virtual ReadStatus ReadEach(LineSink take) = 0;
  /// The prompt that the next Read shows.
  virtual void SetPrompt(std::string prompt) = 0;
  /// The lines that the next Reads show above the prompt line, oldest
  /// first, such as the values of a stack; empty: none. Each is plain text
  /// (control characters are shown, never obeyed) and takes one row: a
  /// line wider than the terminal is cut to its width and ends in an
  /// ellipsis (Settings::utf8). When the window cannot hold them all with
  /// the line being edited, the first ones are left out. They are drawn
  /// again when the window's size changes and at Control-L, and stay on
  /// screen above the line once it is accepted. Only a read that edits in
  /// raw mode draws them: a terminal without escape sequences (TERM dumb,
  /// empty or unset) and input that is not a terminal show none of them, so
  /// the caller shows what it needs there in its own way. Set them before
  /// the Read they are for.
  virtual void SetLinesAbove(std::vector<std::string> lines) = 0;
  /// Puts back the terminal's own mode, writes history entries that are
  /// still pending and waits for the history file's work left to another
  /// thread. Called before the process ends without closing the editor.
  virtual void Flush() = 0;
  /// Releases a pending Read with kEof and makes every later Read return
  /// kEof at once; restores the terminal. Async-signal-safe, idempotent.
  /// Called on the owning thread outside Read and Flush, it also writes and
  /// closes the history file; otherwise the owner's next Read or the
  /// destructor does that.
  virtual void Close() = 0;
  /// From now on SIGINT and SIGTERM call Close instead of ending the process.
  virtual void CaptureSignals() = 0;
  /// Whether reads show a prompt and take keys (a terminal on both ends).
  virtual bool interactive() const = 0;
  /// The number of the line that the last Read or ReadEach handed out,
  /// counting from 1 (0 before the first), as an editor or sed counts lines:
  /// a carriage return and line feed end one line.
  virtual std::uint64_t LineNumber() const = 0;
  /// The error (an errno value) of a read that ended input that is not a
  /// terminal, such as EISDIR for a directory; 0 when it ended as input
  /// ends. A terminal that fails is one that hung up: its input just ends.
  virtual int ReadError() const = 0;

 protected:
  Editor() = default;
};

}  // namespace lineedit
