// What the stack words keep besides the stack: the named registers of
// "=name", "@name" and "vars", and the operand that "lastx" gives back.
// Both go back with "undo" when the stack's backup that their change came
// with is restored. Main thread only; the line editor reads the register
// names for completion while a read is pending, when nothing changes them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalk {

/// Named values that live for the run.
class Registers {
 public:
  /// A letter, then letters, digits or underscores (ASCII).
  static bool ValidName(std::string_view name);
  /// What ValidName takes, as messages say it.
  static constexpr char kNameRule[] = "a letter, then letters, digits or _";

  /// The register's value, or null when it is not set.
  const double* Find(std::string_view name) const;
  /// Sets the register as "=name" does; `backup` names the stack backup
  /// taken with it, which Undo then recognises.
  void Store(std::string_view name, double value, std::uint64_t backup);
  /// Sets the register with nothing for undo to give back (scripts at start).
  void Set(std::string_view name, double value);
  /// The stack went back to backup `backup`: when the last Store came with
  /// it, the register gets its earlier value again, or is unset.
  void Undo(std::uint64_t backup);

  /// The registers, sorted by name.
  const std::map<std::string, double, std::less<>>& All() const { return values_; }

 private:
  std::map<std::string, double, std::less<>> values_;
  struct Change {
    std::string name;
    std::optional<double> before;
    std::uint64_t backup = 0;
  } last_;
};

/// The top operand that the last operator or function consumed. Set runs
/// with every operator, so it is a few stores: plain fields, no optional.
class LastX {
 public:
  bool has_value() const { return has_; }
  double value() const { return value_; }
  /// Records `top` as consumed by the operation that took backup `backup`;
  /// once per operation, for the value it replaces is what Undo gives back.
  void Set(double top, std::uint64_t backup) {
    before_ = value_;
    had_ = has_;
    value_ = top;
    has_ = true;
    backup_ = backup;
  }
  /// The stack went back to backup `backup`.
  void Undo(std::uint64_t backup) {
    if (backup != backup_) return;
    value_ = before_;
    has_ = had_;
  }

 private:
  double value_ = 0;
  double before_ = 0;
  std::uint64_t backup_ = 0;
  bool has_ = false;
  bool had_ = false;
};

}  // namespace kalk
