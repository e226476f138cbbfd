// What the stack words keep besides the stack: the named registers of
// "=name", "@name" and "vars", and the operand that "lastx" gives back.
// Both hold values only; what undo gives back of them is in the undo
// record (undo.h). Main thread only; the line editor reads the register
// names for completion while a read is pending, when nothing changes them.
#pragma once

#include <map>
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
  /// Sets the register, adding it when new.
  void Set(std::string_view name, double value);
  /// Unsets the register.
  void Erase(std::string_view name);

  /// The registers, sorted by name.
  const std::map<std::string, double, std::less<>>& All() const { return values_; }

 private:
  std::map<std::string, double, std::less<>> values_;
};

/// The top operand that the last operator or function consumed. Set runs
/// with every operator, so it is two stores: plain fields, no optional.
class LastX {
 public:
  bool has_value() const { return has_; }
  double value() const { return value_; }
  void Set(double top) {
    value_ = top;
    has_ = true;
  }

 private:
  double value_ = 0;
  bool has_ = false;
};

}  // namespace kalk
