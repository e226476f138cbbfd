// The number stack with its backups for undo, revision counter and trace.
// Used from the calculator's thread only; the lock is never contended.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "bigalloc.h"
#include "number_print.h"
#include "output.h"

namespace kalk {

/// A mutual-exclusion lock, not recursive. The stack is used from one thread,
/// so the lock is never contended and must cost next to nothing.
class StackLock {
 public:
  /// The wait is out of line, so that taking the free lock leaves the
  /// caller's registers alone.
  void lock() {
    if (flag_.test_and_set(std::memory_order_acquire)) [[unlikely]]
      wait();
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  [[gnu::noinline, gnu::cold]] void wait() {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }

  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

/// Values that two owners read and nobody changes: the values a batch fold
/// read, held by the stack's backup and by the calculation history.
using SharedValues = std::shared_ptr<const Values>;

/// The operands, bottom first, and their backup for undo; the stack owns
/// both. The backup is no copy: it is the live stack's bottom `shared_`
/// values, which nothing has popped since Backup, followed by its tail, the
/// values that have left that bottom since (top first). So Backup, Push, Pop
/// and Shift are O(1), and Restore costs what changed since the backup.
/// After a batch fold the tail is the values the fold read, which the stack
/// shares with whoever FoldAll handed them to (the history): either may let
/// go first.
class Stack {
 public:
  explicit Stack(Sink out);
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  void Push(double x);
  /// Removes and returns the top value; 0 on an empty stack (nothing traced).
  double Pop();
  /// Drops the top value without counting a revision.
  void Shift();
  /// (top, below) with the stack left as it was and rev two higher; empty on
  /// an empty stack. With one value the list holds that value alone.
  std::vector<double> LastTwo();
  /// The top value; 0 on an empty stack. Inline: every result line reads it.
  double Last() const { return linklist_.empty() ? 0 : linklist_.back(); }
  std::vector<double> All() const;
  std::size_t Len() const { return linklist_.size(); }
  void Clear();
  void Bump() { ++rev; }
  /// With more than one level (SetLevels) the current backup first joins
  /// the older ones, and what Redo could take back is dropped.
  void Backup();
  /// Goes back to the backup. With one level (the default) returns false,
  /// changing nothing, at revision 0 (before the first change, or after going
  /// back to a backup made then), and a second Restore gives the same stack
  /// again. With more, each Restore goes back one backup further, while
  /// there is one (else false, changing nothing).
  bool Restore();
  /// How many backups Restore can go back through; older ones are dropped.
  /// Each keeps only what changed after it: the values below are the live
  /// stack's own. REQUIRES: n >= 1, before the first backup.
  void SetLevels(std::size_t n) {
    levels_ = n;
    special_ = levels_ > 1;
  }
  std::size_t levels() const { return levels_; }
  /// Takes the last Restore back (more than one level only); false,
  /// changing nothing, when there is none: after a Backup there is none.
  bool Redo();
  /// More than one level: the number (`backups` when it was taken) of the
  /// backup that Restore would go back to; 0 when there is none.
  std::uint64_t CurrentBackup() const { return current_ ? current_id_ : 0; }
  /// More than one level: called when a new backup moves the current one
  /// among the older ones (or, with none current, takes its place), before
  /// anything changes, so that the caller can keep what goes with it.
  void SetLevelHook(void (*fn)(void*), void* arg) {
    level_hook_ = fn;
    level_hook_arg_ = arg;
  }
  void Reverse();
  /// Pushes `values` without traces and takes the backup of the result: the
  /// stack that a resumed session starts from, which undo keeps.
  void Load(const Values& values);
  /// Lists the stack (and, with the trace on, the backup), values printed as `display` asks.
  void Dump(Display display = {}) const;
  void Debug(std::string_view msg) const;
  void ToggleDebug() { debug = !debug; }

  /// Batch fold of the whole stack without traces, as repeated Pop, Pop,
  /// Push would do it: step(a, b, &x) gives the result x of the values a
  /// (below) and b (top), or returns false to stop with both popped.
  /// Returns the values that the fold read, top first: element 0 is the
  /// first right operand, elements 1.. the left operand of each step in
  /// order. The backup keeps them as well; null when the stack holds fewer
  /// than two.
  /// REQUIRES: called right after Backup, with the trace switch off.
  template <typename Step>
  SharedValues FoldAll(Step step);
  /// Removes every value without traces, as repeated Pop would (rev goes up
  /// by Len()), and returns them top first: they are now the backup's tail,
  /// which stays as it is until the next Backup or Restore.
  /// REQUIRES: called right after Backup, with the trace switch off.
  const Values& Drain();

  // The moves among the levels of the stack for the stack words, level 1
  // being the top. Each leaves the stack, its backup, the revision and the
  // trace as the Pops and Pushes named would, in time linear in n.
  // REQUIRES: n <= Len(), and n >= 1 for Pick, Roll and RollDown.
  /// Pushes a copy of level n.
  void Pick(std::size_t n);
  /// Level n to the top: pops levels 1 to n, pushes n-1 down to 1, then n.
  void Roll(std::size_t n);
  /// The top down to level n: pops levels 1 to n, pushes 1, then n down to 2.
  void RollDown(std::size_t n);
  /// Pushes copies of levels n down to 1, the top n values in their order.
  void DupN(std::size_t n);
  /// Shifts n times.
  void DropN(std::size_t n);

  /// The live values, bottom first.
  const Values& values() const { return linklist_; }
  /// The backup's values, bottom first (built on demand; for listings and tests).
  Values BackupValues() const;

  bool debug = false;
  std::int64_t rev = 0;
  std::int64_t backuprev = 0;
  /// How many backups were taken; tells which operation a Restore undoes.
  std::uint64_t backups = 0;

 private:
  /// Unlinks the top value, handing it to the backup when the backup shares it.
  /// REQUIRES: the stack is not empty.
  double takeTop() {
    double v = linklist_.back();
    linklist_.pop_back();
    if (linklist_.size() < shared_) keepInBackup(v);
    return v;
  }
  /// The value that takeTop unlinked was part of the backup's shared bottom.
  void keepInBackup(double v) {
    if (backup_tail_.size() == backup_tail_.capacity()) [[unlikely]]
      growTail(v);
    backup_tail_.push_back(v);
    shared_ = linklist_.size();
  }
  /// Makes room in the backup's tail for `v`, which takeTop just unlinked.
  /// Should that fail for want of memory, `v` goes back on top, into room
  /// that is still there, so that the pop changed nothing.
  [[gnu::noinline]] void growTail(double v);
  /// Makes room for more values. Every growth copies the values into fresh
  /// pages that the system must clear first, which costs more than the
  /// values' own work, so a big stack moves once into a large reservation.
  [[gnu::noinline]] void grow();
  /// The traces of Push and Pop, kept out of their short paths.
  [[gnu::noinline]] void tracePush(double x) const;
  [[gnu::noinline]] void tracePop(double v) const;
  /// Roll and RollDown without the trace: the top n values rotated left by
  /// `by`, with the revision of their Pops and Pushes.
  void rotateTop(std::size_t n, std::size_t by);
  /// Moves the shared bottom from index `keep` up into the backup's own list.
  void unshare(std::size_t keep);

  /// Empties the live stack; the backup keeps its values. When the two are
  /// equal, the live stack's storage becomes the tail without a copy.
  void moveAllToBackup();

  Sink out_;
  Values linklist_;

  /// The backup's upper part, top first: backup == linklist_[0, shared_)
  /// followed by reverse(tail()).
  const Values& tail() const { return folded_ ? *folded_ : backup_tail_; }
  void dropTail() {
    if (folded_ != nullptr) [[unlikely]]
      folded_.reset();
    backup_tail_.clear();
  }

  /// A backup of more than one level, the current one being in the fields
  /// below: valid against the stack that the next one (or the current one)
  /// gives back, which is the live stack again when it becomes current.
  struct Level {
    std::size_t shared = 0;
    Values tail;
    SharedValues folded;
    std::int64_t rev = 0;
    std::uint64_t id = 0;
  };
  /// What Backup does beyond its short path: letting go of a fold's values,
  /// or keeping the current backup with more than one level.
  [[gnu::noinline]] void backupSpecial();
  /// With more than one level: keeps the current backup among the older ones
  /// before a new one, and drops what Redo could take back.
  [[gnu::noinline]] void keepLevel();
  bool restoreLevel();
  /// The current backup as a Level, its values moved out.
  Level takeCurrent();
  void setCurrent(Level level);
  /// Makes the live stack `keep` values and then `top` (top first), and
  /// returns the values above `keep` it had, top first.
  Values swapAbove(std::size_t keep, const Values& top);

  std::size_t levels_ = 1;
  /// Whether Backup takes backupSpecial: after a fold, or with more than one
  /// level. Both in one flag, so that Backup's path makes one test.
  bool special_ = false;
  bool current_ = false;  ///< more than one level: whether a backup is current
  std::uint64_t current_id_ = 0;
  void (*level_hook_)(void*) = nullptr;
  void* level_hook_arg_ = nullptr;
  std::deque<Level> older_;  ///< below the current one, oldest first
  std::vector<Level> redo_;  ///< what Restore left, the last one last

  std::size_t shared_ = 0;
  Values backup_tail_;
  /// The tail after FoldAll, instead of backup_tail_; shared_ is 0 then, so
  /// that no value joins it until the next Backup or Restore.
  SharedValues folded_;
  StackLock mutex_;
};

// Push and Pop run for every number and operator: defined here, so that
// the evaluator's calls take no call of their own.
[[gnu::always_inline]] inline void Stack::Push(double x) {
  std::lock_guard<StackLock> lock(mutex_);
  if (debug) tracePush(x);
  Bump();
  if (linklist_.size() == linklist_.capacity()) grow();
  linklist_.push_back(x);
}

[[gnu::always_inline]] inline double Stack::Pop() {
  std::lock_guard<StackLock> lock(mutex_);
  if (linklist_.empty()) return 0;
  double v = takeTop();
  if (debug) tracePop(v);
  Bump();
  return v;
}

// Every number and operator takes a backup first: inline too.
inline void Stack::Backup() {
  if (special_) [[unlikely]] {
    backupSpecial();
  } else {
    backup_tail_.clear();
  }
  shared_ = linklist_.size();
  backuprev = rev;
  ++backups;
}

template <typename Step>
SharedValues Stack::FoldAll(Step step) {
  std::lock_guard<StackLock> lock(mutex_);
  if (linklist_.size() < 2) return nullptr;
  moveAllToBackup();
  folded_ = std::make_shared<const Values>(std::move(backup_tail_));
  special_ = true;
  backup_tail_ = Values();
  SharedValues read = folded_;
  const Values& values = *read;
  double b = values[0];
  ++rev;  // the first pop
  const std::size_t n = values.size();
  for (std::size_t i = 1; i < n; ++i) {
    double a = values[i];
    ++rev;
    double x;
    if (!step(a, b, &x)) {
      // Both operands are gone; the values below them stay, bottom first.
      for (std::size_t j = n; j > i + 1; --j) linklist_.push_back(values[j - 1]);
      return read;
    }
    if (i + 1 < n) rev += 2;  // push x, pop it again as the next b
    b = x;
  }
  ++rev;
  linklist_.push_back(b);
  return read;
}

}  // namespace kalk
