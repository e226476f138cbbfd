// The number stack with its one-level backup, revision counter and trace.
// Used from the calculator's thread only; the lock is never contended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

namespace kalk {

/// The operands, bottom first. The backup does not copy the stack: it shares
/// the live stack's unchanged bottom (`shared_` values) and keeps only the
/// values that have left that bottom since, so Backup, Push, Pop and Shift
/// are O(1) and Restore costs what changed since the backup.
class Stack {
 public:
  explicit Stack(std::FILE* out);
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
  double Last() const;
  std::vector<double> All() const;
  std::size_t Len() const { return linklist_.size(); }
  void Clear();
  void Bump() { ++rev; }
  void Backup();
  void Restore();
  void Reverse();
  void Dump() const;
  void Debug(std::string_view msg) const;
  void ToggleDebug() { debug = !debug; }

  /// The live values, bottom first.
  const std::vector<double>& values() const { return linklist_; }
  /// The backup's values, bottom first (built on demand; for listings and tests).
  std::vector<double> BackupValues() const;

  bool debug = false;
  std::int64_t rev = 0;
  std::int64_t backuprev = 0;

 private:
  /// Unlinks the top value, handing it to the backup when the backup shares it.
  /// REQUIRES: the stack is not empty.
  double takeTop();
  /// Moves the shared bottom from index `keep` up into the backup's own list.
  void Unshare(std::size_t keep);

  std::FILE* out_;
  std::vector<double> linklist_;
  /// backup == linklist_[0, shared_) followed by reverse(backup_tail_).
  std::size_t shared_ = 0;
  std::vector<double> backup_tail_;
  std::mutex mutex_;
};

}  // namespace kalk
