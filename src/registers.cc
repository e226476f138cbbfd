/*
 * Keeps numbers under names in one map; ValidName checks a name's form apart from it, and Set
 * stores without calling it.
 */
#include "registers.h"

namespace kalk {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool Registers::ValidName(std::string_view name) {
  if (name.empty() || !isLetter(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!isLetter(c) && !isDigit(c) && c != '_') return false;
  }
  return true;
}

// The pointer leads to the map's own element, so it must not be used once that name is erased;
// null means no such name.
const double* Registers::Find(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void Registers::Set(std::string_view name, double value) {
  auto it = values_.find(name);
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(name), value);
  }
}

void Registers::Erase(std::string_view name) {
  auto it = values_.find(name);
  if (it != values_.end()) values_.erase(it);
}

}  // namespace kalk
