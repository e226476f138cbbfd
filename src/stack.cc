#include "stack.h"

#include <algorithm>
#include <cinttypes>
#include <new>
#include <stdexcept>
#include <string>

#include "number_print.h"

namespace kalk {

namespace {

// Traces are rare and formatted into a local buffer so the hot path stays clean.
std::string traceText(const char* prefix, double v) {
  std::string s(prefix);
  AppendFixed(&s, v, 2);
  return s;
}

// The line above a listing: the revision and where the values live.
std::string heading(const char* title, std::int64_t rev, const void* where) {
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%s%" PRId64 " (%p):\n", title, rev, where);
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace

Stack::Stack(Sink out) : out_(out) {}

void Stack::Debug(std::string_view msg) const {
  if (!debug) return;
  char who[24];
  const int n = std::snprintf(who, sizeof who, "%03" PRId64, rev);
  out_.Trace({who, static_cast<std::size_t>(n)}, msg);
}

void Stack::grow() {
  constexpr std::size_t kBig = std::size_t{1} << 19;  // values
  // With a 32-bit address space the big step is smaller, so that it fits
  // and leaves most of that space to the rest of the program.
  constexpr std::size_t kRoom = sizeof(void*) >= 8 ? std::size_t{1} << 28 : std::size_t{1} << 24;
  const std::size_t capacity = linklist_.capacity();
  if (capacity >= kBig && capacity < kRoom) {
    // Address space is cheap and pages count only once touched: one move
    // into room for a huge stack spares the copies, and the
    // clearing of fresh pages, that growing step by step would take.
    try {
      linklist_.reserve(kRoom);
      return;
    } catch (const std::bad_alloc&) {
      // The system keeps such a reservation from us: grow step by step.
    } catch (const std::length_error&) {
      // Nor does the vector's size type allow it: the same.
    }
  }
  // A stack as large as the vector's size type allows is out of memory too.
  const std::size_t limit = linklist_.max_size();
  if (capacity >= limit) throw std::bad_alloc();
  linklist_.reserve(capacity < 16 ? 16 : std::min(2 * capacity, limit));
}

void Stack::growTail(double v) {
  try {
    backup_tail_.reserve(backup_tail_.capacity() < 16 ? 16 : 2 * backup_tail_.capacity());
  } catch (...) {
    linklist_.push_back(v);
    throw;
  }
}

void Stack::tracePush(double x) const { Debug(traceText("     push to stack: ", x)); }

void Stack::tracePop(double v) const { Debug(traceText(" remove from stack: ", v)); }

void Stack::Shift() {
  std::lock_guard<StackLock> lock(mutex_);
  if (linklist_.empty()) return;
  double v = takeTop();
  if (debug) Debug(traceText("remove from stack: ", v));
}

std::vector<double> Stack::LastTwo() {
  if (linklist_.empty()) return {};
  double t = Pop();
  std::vector<double> two{t};
  if (!linklist_.empty()) two.push_back(linklist_.back());
  Push(t);
  return two;
}

std::vector<double> Stack::All() const { return {linklist_.begin(), linklist_.end()}; }

void Stack::unshare(std::size_t keep) {
  // backup_tail_ holds the backup's upper part top first, so the values of
  // [keep, shared_) go in from the top down.
  if (keep >= shared_) return;
  backup_tail_.reserve(backup_tail_.size() + (shared_ - keep));
  for (std::size_t i = shared_; i > keep; --i) backup_tail_.push_back(linklist_[i - 1]);
  shared_ = keep;
}

void Stack::moveAllToBackup() {
  if (shared_ == linklist_.size() && tail().empty()) {
    // The backup is the live stack: take its storage instead of copying it.
    dropTail();
    backup_tail_.swap(linklist_);
    std::reverse(backup_tail_.begin(), backup_tail_.end());
    shared_ = 0;
  } else {
    unshare(0);
  }
  linklist_.clear();
}

const Values& Stack::Drain() {
  std::lock_guard<StackLock> lock(mutex_);
  rev += static_cast<std::int64_t>(linklist_.size());
  moveAllToBackup();
  return tail();
}

void Stack::Clear() {
  Debug("DEBUG: clearing stack");
  moveAllToBackup();
}

bool Stack::Restore() {
  if (levels_ > 1) return restoreLevel();
  if (rev == 0) return false;
  if (debug) Debug("restoring stack to revision " + std::to_string(backuprev));
  // The room first, so that memory that runs out changes nothing.
  linklist_.reserve(shared_ + tail().size());
  rev = backuprev;
  linklist_.resize(shared_);
  linklist_.insert(linklist_.end(), tail().rbegin(), tail().rend());
  // The live stack now equals the backup again, so the backup can share it whole.
  dropTail();
  shared_ = linklist_.size();
  return true;
}

// ---------------------------------------------------------------------------
// More than one level of backups. Each backup holds what changed since it
// against the stack that the next one gives back, so going back one step
// at a time needs no more: when a backup becomes current again, that stack
// is the live one. Undoing swaps the values above the shared bottom with
// the backup's, and the swapped-out ones are what Redo swaps back.

Stack::Level Stack::takeCurrent() {
  Level level;
  level.shared = shared_;
  level.tail = std::move(backup_tail_);
  backup_tail_ = Values();
  level.folded = std::move(folded_);
  level.rev = backuprev;
  level.id = current_id_;
  return level;
}

void Stack::setCurrent(Level level) {
  shared_ = level.shared;
  backup_tail_ = std::move(level.tail);
  folded_ = std::move(level.folded);
  backuprev = level.rev;
  current_id_ = level.id;
  current_ = true;
}

void Stack::backupSpecial() {
  if (levels_ > 1) keepLevel();
  dropTail();
  special_ = levels_ > 1;
}

void Stack::keepLevel() {
  if (level_hook_ != nullptr) level_hook_(level_hook_arg_);
  if (current_) {
    older_.push_back(takeCurrent());
    if (older_.size() >= levels_) older_.pop_front();
  }
  redo_.clear();
  current_ = true;
  current_id_ = backups + 1;  // the number that Backup gives it next
}

Values Stack::swapAbove(std::size_t keep, const Values& top) {
  Values above(linklist_.rbegin(), linklist_.rend() - static_cast<std::ptrdiff_t>(keep));
  linklist_.resize(keep);
  linklist_.insert(linklist_.end(), top.rbegin(), top.rend());
  return above;
}

bool Stack::restoreLevel() {
  if (!current_) return false;
  if (debug) Debug("restoring stack to revision " + std::to_string(backuprev));
  Level left;
  left.shared = shared_;
  left.rev = rev;
  left.id = current_id_;
  left.tail = swapAbove(shared_, tail());
  rev = backuprev;
  redo_.push_back(std::move(left));
  dropTail();
  shared_ = linklist_.size();
  current_ = false;
  if (!older_.empty()) {
    setCurrent(std::move(older_.back()));
    older_.pop_back();
  }
  return true;
}

bool Stack::Redo() {
  if (redo_.empty()) return false;
  Level again = std::move(redo_.back());
  redo_.pop_back();
  if (debug) Debug("restoring stack to revision " + std::to_string(again.rev));
  if (current_) older_.push_back(takeCurrent());
  Level back;
  back.shared = again.shared;
  back.rev = rev;
  back.id = again.id;
  back.tail = swapAbove(again.shared, again.tail);
  rev = again.rev;
  setCurrent(std::move(back));
  return true;
}

void Stack::Load(const Values& values) {
  const bool traced = debug;
  debug = false;
  for (double v : values) Push(v);
  debug = traced;
  // The backup is the loaded stack, but no level of undo: with more than
  // one, there is nothing to undo yet.
  dropTail();
  shared_ = linklist_.size();
  backuprev = rev;
}

void Stack::Reverse() {
  unshare(0);
  std::reverse(linklist_.begin(), linklist_.end());
}

Values Stack::BackupValues() const {
  Values values(linklist_.begin(), linklist_.begin() + static_cast<std::ptrdiff_t>(shared_));
  values.insert(values.end(), tail().rbegin(), tail().rend());
  return values;
}

void Stack::Dump(Display display) const {
  std::string line;
  auto list = [&](const Values& values) {
    for (double v : values) {
      line.clear();
      AppendDisplayed(&line, v, display);
      line.push_back('\n');
      out_.Write(line);
    }
  };
  out_.Write(heading("Stack revision ", rev, &linklist_));
  list(linklist_);
  if (!debug) return;
  out_.Write(heading("Backup stack revision ", backuprev, &tail()));
  list(BackupValues());
}

// ---------------------------------------------------------------------------
// Moves among the levels

void Stack::Pick(std::size_t n) { Push(linklist_[linklist_.size() - n]); }

// Without the trace, Roll and RollDown move the values in place: going
// through Pop and Push costs several times what Pick does on a big stack
// (stack_words_bench).
void Stack::Roll(std::size_t n) {
  if (!debug) {
    rotateTop(n, 1);
    return;
  }
  Values moved;  // level k at index k - 1
  for (std::size_t k = 0; k < n; ++k) moved.push_back(Pop());
  for (std::size_t k = n - 1; k > 0; --k) Push(moved[k - 1]);
  Push(moved[n - 1]);
}

void Stack::RollDown(std::size_t n) {
  if (!debug) {
    rotateTop(n, n - 1);
    return;
  }
  Values moved;
  for (std::size_t k = 0; k < n; ++k) moved.push_back(Pop());
  Push(moved[0]);
  for (std::size_t k = n; k > 1; --k) Push(moved[k - 1]);
}

void Stack::rotateTop(std::size_t n, std::size_t by) {
  std::lock_guard<StackLock> lock(mutex_);
  const std::size_t from = linklist_.size() - n;
  unshare(from);  // what the n Pops would hand to the backup
  std::rotate(linklist_.begin() + static_cast<std::ptrdiff_t>(from),
              linklist_.begin() + static_cast<std::ptrdiff_t>(from + by), linklist_.end());
  rev += 2 * static_cast<std::int64_t>(n);
}

void Stack::DupN(std::size_t n) {
  const std::size_t first = linklist_.size() - n;
  for (std::size_t k = 0; k < n; ++k) Push(linklist_[first + k]);
}

void Stack::DropN(std::size_t n) {
  if (debug) {
    for (std::size_t k = 0; k < n; ++k) Shift();
    return;
  }
  // At once: a Shift per value would cost far more than "roll" does.
  std::lock_guard<StackLock> lock(mutex_);
  const std::size_t keep = linklist_.size() - n;
  unshare(keep);
  linklist_.resize(keep);
}

}  // namespace kalk
