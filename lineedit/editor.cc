#include "lineedit/editor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "lineedit/buffer.h"
#include "lineedit/history.h"
#include "lineedit/keys.h"
#include "lineedit/line_reader.h"
#include "lineedit/render.h"
#include "lineedit/search.h"
#include "lineedit/signals_posix.h"
#include "lineedit/terminal_posix.h"
#include "text.h"

namespace lineedit {

using text::Visible;
using text::WithoutEscapes;

Editor::~Editor() = default;

namespace {

constexpr int kDefaultColumns = 80;

class EditorImpl final : public Editor, private ByteSource {
 public:
  explicit EditorImpl(const Settings& settings)
      : settings_(settings),
        prompt_(settings.prompt),
        above_(settings.lines_above),
        history_(settings.history_limit),
        terminal_(settings.input_fd),
        owner_(std::this_thread::get_id()),
        reader_(this) {}
  ~EditorImpl() override;

  bool Init(std::string* error);

  ReadResult Read() override { return readOne(); }
  ReadStatus ReadEach(LineSink take) override;
  void SetPrompt(std::string prompt) override { prompt_ = shownPrompt(std::move(prompt)); }
  void SetLinesAbove(std::vector<std::string> lines) override { above_ = std::move(lines); }
  void Flush() override;
  void Close() override;
  void CaptureSignals() override;
  bool interactive() const override { return interactive_; }
  std::uint64_t LineNumber() const override { return typed_lines_ + reader_.LineNumber(); }
  int ReadError() const override { return reader_.ReadError(); }

 private:
  enum class Mode { kEdit, kList, kSearch };

  /// The part of Close that is safe anywhere: mark, wake, restore.
  void closeAsync();
  static void onSignal(void* self) { static_cast<EditorImpl*>(self)->closeAsync(); }
  static void onRawSignal(void* self) { static_cast<EditorImpl*>(self)->terminal_.Restore(); }
  static void onResume(void* self) { static_cast<EditorImpl*>(self)->terminal_.Resume(); }
  /// Writes what the history file still lacks and closes it. Owner only.
  void finish();
  void remember(std::string_view line);

  ReadResult readOne();
  ReadResult readPlain();
  /// The reader's bytes: the input, once the caller has flushed and the
  /// input is ready; stopped by a Close.
  long ReadBytes(char* buf, std::size_t size) override;
  ReadResult readInteractive();
  /// A line at a terminal that takes no escape sequences: the prompt, then
  /// the line as the terminal's own line editing hands it over.
  ReadResult readCooked();
  /// The prompt as this terminal is to show it.
  std::string shownPrompt(std::string prompt) const;

  // Interactive editing.
  std::optional<ReadResult> handleKey(const Key& key);
  std::optional<ReadResult> editKey(const Key& key, Action action);
  bool searchKey(const Key& key, Action action);
  bool listKey(Action action);
  ReadResult acceptLine();
  bool historyMove(bool older);
  void startSearch(bool backward);
  void showSearchMatch();
  void complete();
  void suspend();
  /// Takes the terminal's size into cols_ and rows_.
  void measure();
  /// Rows the prompt and the line take on screen.
  int lineRows() const;
  /// Redraws the line; keys mark it dirty_ instead, so that a burst of
  /// keys (a paste) is drawn once rather than once per key.
  void draw();
  /// Draws the line with the cursor at its end and nothing below, then
  /// `tail`; the next drawing starts on a fresh row.
  void drawFinal(std::string_view tail);
  void write(std::string_view bytes) const { WriteAll(settings_.output_fd, bytes); }
  void bell() const { write("\a"); }

  Settings settings_;
  std::string prompt_;
  std::vector<std::string> above_;  ///< the lines above the prompt
  History history_;
  HistoryFile history_file_;
  Terminal terminal_;
  std::optional<RawSignals> raw_signals_;  ///< from the first raw read on
  WakePipe wake_;
  std::thread::id owner_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> busy_{false};  ///< the owner is inside Read or Flush
  bool input_open_ = true;
  bool interactive_ = false;
  bool cooked_ = false;        ///< a terminal without escape sequences
  bool keep_history_ = false;  ///< typed lines: the history file is in use

  // Input that is not edited: pipes, files and cooked terminal lines.
  LineReader reader_;
  std::uint64_t typed_lines_ = 0;  ///< lines accepted in raw mode

  // Terminal editing, reset at every read.
  KeyDecoder decoder_;
  LineBuffer line_;
  KillBuffer kill_;
  Renderer renderer_;
  Mode mode_ = Mode::kEdit;
  int cols_ = kDefaultColumns;
  int rows_ = 0;                   ///< 0: unknown
  std::size_t history_index_ = 0;  ///< history_.size(): the line being typed
  std::string typed_;              ///< the line being typed, while browsing
  std::vector<Candidate> candidates_;
  int selected_ = -1;
  std::optional<Search> search_;
  std::string search_saved_text_;
  std::size_t search_saved_cursor_ = 0;
  std::size_t search_saved_index_ = 0;
  std::string result_;
  bool dirty_ = false;
};

class BusyScope {
 public:
  // Only the owner thread and its signal handlers read the flag, so a signal
  // fence orders it; a full barrier on every line would cost more.
  explicit BusyScope(std::atomic<bool>* busy) : busy_(busy) {
    busy_->store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~BusyScope() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    busy_->store(false, std::memory_order_relaxed);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  std::atomic<bool>* busy_;
};

// ------------------------------------------------------------ life cycle

bool EditorImpl::Init(std::string* error) {
  // A closed descriptor is empty input. Checked before anything is opened,
  // since the pipe or the history file could take over its number.
  input_open_ = IsOpen(settings_.input_fd);
  interactive_ = input_open_ && IsTerminal(settings_.input_fd) &&
                 (IsTerminal(settings_.output_fd) || IsTerminal(2));
  // The history keeps what a person typed. Lines that a script or a file
  // feeds us stay out of it, and then the file is not even read.
  keep_history_ = interactive_;
  const char* term = settings_.term ? settings_.term->c_str() : std::getenv("TERM");
  cooked_ = interactive_ && (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0);
  prompt_ = shownPrompt(settings_.prompt);
  if (!wake_.Open()) {
    if (error) *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  if (keep_history_ && !settings_.history_file.empty()) {
    history_file_.Open(settings_.history_file, settings_.history_limit, &history_);
  }
  return true;
}

EditorImpl::~EditorImpl() {
  ReleaseTermination(this);
  closed_.store(true);
  terminal_.Restore();
  finish();
}

void EditorImpl::closeAsync() {
  closed_.store(true);
  wake_.Wake();
  terminal_.Restore();
}

void EditorImpl::Close() {
  closeAsync();
  // From another thread, or from a signal handler that interrupted Read or
  // Flush, the owner finishes up in its next Read or in the destructor.
  if (std::this_thread::get_id() == owner_ && !busy_.load(std::memory_order_relaxed)) finish();
}

void EditorImpl::finish() {
  terminal_.Restore();
  raw_signals_.reset();
  history_file_.Close();
}

void EditorImpl::Flush() {
  BusyScope busy(&busy_);
  terminal_.Restore();
  history_file_.WritePending();
  history_file_.WaitForReplaced();
}

void EditorImpl::CaptureSignals() { CaptureTermination(&EditorImpl::onSignal, this); }

void EditorImpl::remember(std::string_view line) {
  // Also for a terminal that refused raw mode: its lines are still typed.
  if (!keep_history_ || !settings_.save_history || !history_.Add(line)) return;
  history_file_.Append(line);
  history_file_.WritePending();
}

[[gnu::always_inline]] inline ReadResult EditorImpl::readOne() {
  BusyScope busy(&busy_);
  if (closed_.load()) {
    finish();
    return {ReadStatus::kEof, {}};
  }
  ReadResult result = interactive_ ? readInteractive() : readPlain();
  // A line accepted just before a Close still counts; the next Read ends.
  if (closed_.load()) finish();
  return result;
}

ReadStatus EditorImpl::ReadEach(LineSink take) {
  for (;;) {
    ReadResult r = readOne();
    if (r.status != ReadStatus::kLine) return r.status;
    if (!take(r.line)) return ReadStatus::kLine;
  }
}

// ------------------------------------------------------------ plain input

// Inline in Read: most lines already wait whole in the reader's buffer.
[[gnu::always_inline]] inline ReadResult EditorImpl::readPlain() {
  std::string_view line = reader_.Next();
  if (line.data() == nullptr) return {ReadStatus::kEof, {}};
  remember(line);
  return {ReadStatus::kLine, line};
}

long EditorImpl::ReadBytes(char* buf, std::size_t size) {
  if (!input_open_) return 0;
  // The caller's output reaches its reader before we may block.
  if (settings_.before_wait) settings_.before_wait();
  if (WaitForInput(settings_.input_fd, wake_) == Ready::kWake && closed_.load()) return kStopped;
  return ReadSome(settings_.input_fd, buf, size);
}

// ------------------------------------------------------------ terminal input

std::string EditorImpl::shownPrompt(std::string prompt) const {
  if (cooked_) return WithoutEscapes(prompt);
  if (!settings_.colour) return WithoutEscapes(prompt, true);
  return prompt;
}

ReadResult EditorImpl::readCooked() {
  write(prompt_);
  ReadResult result = readPlain();
  // The terminal shows nothing for the Control-D that ended its input; a
  // Close shows nothing at all.
  if (result.status == ReadStatus::kEof && !closed_.load()) write(settings_.eof_text + "\n");
  return result;
}

ReadResult EditorImpl::readInteractive() {
  if (cooked_) return readCooked();
  // Set up before raw mode and ended after it, so that no signal in between
  // can leave the terminal raw.
  // Kept from the first raw read on, since the terminal is not in the user's
  // mode between reads either.
  if (!raw_signals_)
    raw_signals_.emplace(&EditorImpl::onRawSignal, &EditorImpl::onResume, this, wake_.write_fd());
  RawModeGuard raw(&terminal_);
  if (!raw.ok()) {
    // The terminal refuses raw mode: take its lines as they come.
    interactive_ = false;
    return readPlain();
  }
  if (closed_.load()) return {ReadStatus::kEof, {}};
  // A stop between reads needs no redraw: this read draws anew anyway.
  RawSignals::TakeContinued();
  WindowWatch window(wake_.write_fd());
  measure();
  line_.Clear();
  kill_.Break();
  renderer_.Reset();
  mode_ = Mode::kEdit;
  search_.reset();
  history_index_ = history_.size();
  typed_.clear();
  dirty_ = true;

  char buf[4096];
  for (;;) {
    Key key;
    while (decoder_.Next(&key)) {
      std::optional<ReadResult> done = handleKey(key);
      if (!done) continue;
      // A line is evaluated next, and the keys typed meanwhile are for the
      // read after it; any other end of a read is most likely the last.
      if (done->status == ReadStatus::kLine) raw.WaitAfter();
      return *done;
    }
    if (dirty_) {
      draw();
      dirty_ = false;
    }
    if (WaitForInput(settings_.input_fd, wake_) == Ready::kWake) {
      wake_.Drain();
      if (closed_.load()) return {ReadStatus::kEof, {}};
      if (RawSignals::TakeContinued()) {
        // Stopped from outside: a shell has had the terminal since, and the
        // cursor is on a row of its own.
        terminal_.Reenter();
        renderer_.Reset();
        measure();
        dirty_ = true;
      }
      if (WindowWatch::TakeChange()) {
        measure();
        if (settings_.on_resize) settings_.on_resize();
        dirty_ = true;
      }
      continue;
    }
    long n = ReadSome(settings_.input_fd, buf, sizeof buf);
    if (n <= 0) return {ReadStatus::kEof, {}};  // the terminal hung up
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

void EditorImpl::measure() {
  int cols = TerminalColumns(settings_.output_fd);
  if (cols == 0) cols = TerminalColumns(settings_.input_fd);
  cols_ = cols > 0 ? cols : kDefaultColumns;
  rows_ = TerminalRows(settings_.output_fd);
  if (rows_ == 0) rows_ = TerminalRows(settings_.input_fd);
  renderer_.SetRows(rows_);
}

int EditorImpl::lineRows() const {
  ScreenPos end = PlaceText(Visible(line_.text()), PlaceText(prompt_, {}, cols_), cols_);
  return end.row + (end.col >= cols_ ? 2 : 1);
}

void EditorImpl::draw() {
  std::vector<std::string> below;
  if (mode_ == Mode::kList) {
    // The list gets the rows below the line, at least one and its count;
    // an unknown height sets no bound.
    int room = rows_ > 0 ? std::max(2, rows_ - lineRows()) : 0;
    below = FormatColumns(candidates_, selected_, cols_, room);
  }
  if (mode_ == Mode::kSearch) below.push_back(search_->Status());
  // The line and what is below it come first; an unknown height sets no bound.
  std::size_t room = above_.size();
  if (rows_ > 0) {
    room = std::min<std::size_t>(
        room,
        static_cast<std::size_t>(std::max(0, rows_ - lineRows() - static_cast<int>(below.size()))));
  }
  std::vector<std::string> above;
  for (std::size_t i = above_.size() - room; i < above_.size(); ++i) {
    above.push_back(CutToWidth(above_[i], cols_, settings_.utf8 ? "\u2026" : "..."));
  }
  renderer_.SetAbove(std::move(above));
  std::string out;
  renderer_.Draw(prompt_, line_.text(), line_.cursor(), below, cols_, &out);
  write(out);
}

void EditorImpl::drawFinal(std::string_view tail) {
  dirty_ = false;
  std::string out;
  renderer_.Draw(prompt_, line_.text(), line_.text().size(), {}, cols_, &out);
  out.append(tail);
  write(out);
  renderer_.Reset();
}

std::optional<ReadResult> EditorImpl::handleKey(const Key& key) {
  Action action = ActionFor(key);
  if (mode_ == Mode::kSearch && searchKey(key, action)) return std::nullopt;
  if (mode_ == Mode::kList && listKey(action)) return std::nullopt;
  return editKey(key, action);
}

bool EditorImpl::listKey(Action action) {
  switch (action) {
    case Action::kComplete:
      selected_ = (selected_ + 1) % static_cast<int>(candidates_.size());
      dirty_ = true;
      return true;
    case Action::kAccept:
      mode_ = Mode::kEdit;
      if (selected_ < 0) return false;  // nothing chosen: Enter takes the line
      line_.Insert(candidates_[selected_].insert);
      dirty_ = true;
      return true;
    case Action::kCancel:
    case Action::kInterrupt:
      mode_ = Mode::kEdit;
      dirty_ = true;
      return true;
    default:
      // Any other key leaves the list and does what it always does.
      mode_ = Mode::kEdit;
      dirty_ = true;
      return false;
  }
}

bool EditorImpl::searchKey(const Key& key, Action action) {
  switch (action) {
    case Action::kInsert: search_->AddText(key.Text()); break;
    case Action::kBackspace: search_->RemoveChar(); break;
    case Action::kSearchBackward:
    case Action::kSearchForward: search_->Again(action == Action::kSearchBackward); break;
    case Action::kCancel:
    case Action::kInterrupt:
      mode_ = Mode::kEdit;
      line_.Set(search_saved_text_, search_saved_cursor_);
      history_index_ = search_saved_index_;
      search_.reset();
      dirty_ = true;
      return true;
    default:
      // Any other key (Enter too) takes the shown line and acts on it.
      mode_ = Mode::kEdit;
      if (search_->entry() != Search::npos) history_index_ = search_->entry();
      search_.reset();
      dirty_ = true;
      return false;
  }
  showSearchMatch();
  dirty_ = true;
  return true;
}

void EditorImpl::startSearch(bool backward) {
  if (history_index_ == history_.size()) typed_ = line_.text();
  search_saved_text_ = line_.text();
  search_saved_cursor_ = line_.cursor();
  search_saved_index_ = history_index_;
  search_.emplace(history_, history_index_, backward);
  mode_ = Mode::kSearch;
}

void EditorImpl::showSearchMatch() {
  if (search_->entry() == Search::npos) {
    line_.Set(search_saved_text_, search_saved_cursor_);
  } else {
    line_.Set(history_[search_->entry()], search_->match_pos());
  }
}

bool EditorImpl::historyMove(bool older) {
  std::size_t newest = history_.size();
  if (older) {
    if (history_index_ == 0) return false;
    if (history_index_ == newest) typed_ = line_.text();
    --history_index_;
    line_.Set(history_[history_index_]);
  } else {
    if (history_index_ >= newest) return false;
    ++history_index_;
    line_.Set(history_index_ == newest ? std::string_view(typed_) : history_[history_index_]);
  }
  return true;
}

void EditorImpl::complete() {
  if (settings_.completer == nullptr) return;
  std::vector<Candidate> found = Complete(*settings_.completer, line_.text(), line_.cursor());
  if (found.empty()) return;
  if (found.size() == 1) {
    line_.Insert(found[0].insert);
    return;
  }
  std::string common = CommonBeginning(found);
  if (!common.empty()) {
    line_.Insert(common);
    return;
  }
  candidates_ = std::move(found);
  selected_ = -1;
  mode_ = Mode::kList;
}

void EditorImpl::suspend() {
  drawFinal("\r\n");
  terminal_.Restore();
  SuspendProcess();
  terminal_.EnterRaw();
  RawSignals::TakeContinued();  // the line is redrawn anyway
  measure();
}

ReadResult EditorImpl::acceptLine() {
  drawFinal("\r\n");
  result_ = line_.text();
  remember(result_);
  ++typed_lines_;
  return {ReadStatus::kLine, result_};
}

std::optional<ReadResult> EditorImpl::editKey(const Key& key, Action action) {
  bool killing = action == Action::kKillWordAfter || action == Action::kKillWordBefore ||
                 action == Action::kKillToEnd || action == Action::kKillToStart;
  if (!killing) kill_.Break();
  bool done = true;
  switch (action) {
    case Action::kInsert: line_.Insert(key.Text()); break;
    case Action::kAccept: return acceptLine();
    case Action::kHome: done = line_.Home(); break;
    case Action::kEnd: done = line_.End(); break;
    case Action::kLeft: done = line_.Left(); break;
    case Action::kRight: done = line_.Right(); break;
    case Action::kWordLeft: done = line_.WordLeft(); break;
    case Action::kWordRight: done = line_.WordRight(); break;
    case Action::kBackspace: done = line_.Backspace(); break;
    case Action::kDeleteOrEof:
      if (line_.empty()) {
        drawFinal(settings_.eof_text + "\r\n");
        return ReadResult{ReadStatus::kEof, {}};
      }
      done = line_.DeleteForward();
      break;
    case Action::kKillWordAfter: done = line_.KillWordAfter(&kill_); break;
    case Action::kKillWordBefore: done = line_.KillWordBefore(&kill_); break;
    case Action::kKillToEnd: done = line_.KillToEnd(&kill_); break;
    case Action::kKillToStart: done = line_.KillToStart(&kill_); break;
    case Action::kYank: done = line_.Yank(kill_); break;
    case Action::kTranspose: done = line_.Transpose(); break;
    case Action::kHistoryPrev: done = historyMove(true); break;
    case Action::kHistoryNext: done = historyMove(false); break;
    case Action::kSearchBackward: startSearch(true); break;
    case Action::kSearchForward: startSearch(false); break;
    case Action::kClearScreen:
      write("\x1b[H\x1b[2J");
      renderer_.Reset();
      break;
    case Action::kSuspend: suspend(); break;
    case Action::kComplete: complete(); break;
    case Action::kInterrupt:
      drawFinal(settings_.interrupt_text + "\r\n");
      return ReadResult{ReadStatus::kInterrupted, {}};
    case Action::kCancel:
    case Action::kNone: done = false; break;
  }
  if (done) {
    dirty_ = true;
  } else {
    bell();
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Editor> Editor::Create(const Settings& settings, std::string* error) {
  auto editor = std::make_unique<EditorImpl>(settings);
  if (!editor->Init(error)) return nullptr;
  return editor;
}

}  // namespace lineedit
