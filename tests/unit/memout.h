// An in-memory FILE* for tests that capture what the calculator prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kalk {

class MemOut {
 public:
  MemOut() : file_(open_memstream(&buf_, &len_)) {}
  ~MemOut() {
    std::fclose(file_);
    std::free(buf_);
  }
  MemOut(const MemOut&) = delete;
  MemOut& operator=(const MemOut&) = delete;

  std::FILE* file() { return file_; }
  /// Everything written since the last Take, and forgets it.
  std::string Take() {
    std::fflush(file_);
    std::string text(buf_, len_);
    std::rewind(file_);
    std::fflush(file_);
    return text;
  }

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  std::FILE* file_;
};

}  // namespace kalk
