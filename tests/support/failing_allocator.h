// An allocator that fails its Nth allocation, for the tests and the fuzz
// target that run the calculator out of memory at every point: it replaces
// the global operator new and delete of the program that includes it, so
// exactly one file of a program may include it. Outside a countdown they
// are malloc and free. Only the thread that set the countdown counts.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kalktest {

namespace detail {
inline thread_local long t_countdown = 0;
inline thread_local long t_failed = 0;

inline void* allocate(std::size_t size, std::size_t align, bool nothrow) {
  if (t_countdown > 0 && --t_countdown == 0) {
    ++t_failed;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (size == 0) size = 1;
  void* p = nullptr;
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, align, size) != 0) {
    p = nullptr;
  }
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}
}  // namespace detail

/// From now on the `n`th allocation of this thread fails (0: none does),
/// and the count of failed ones starts afresh.
inline void FailAllocation(long n) {
  detail::t_failed = 0;
  detail::t_countdown = n;
}
/// How many allocations failed since FailAllocation.
inline long FailedAllocations() { return detail::t_failed; }

}  // namespace kalktest

// The replacements of the global allocation functions.
void* operator new(std::size_t n) { return kalktest::detail::allocate(n, 0, false); }
void* operator new[](std::size_t n) { return kalktest::detail::allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return kalktest::detail::allocate(n, 0, true);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return kalktest::detail::allocate(n, 0, true);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return kalktest::detail::allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return kalktest::detail::allocate(n, static_cast<std::size_t>(a), false);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return kalktest::detail::allocate(n, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return kalktest::detail::allocate(n, static_cast<std::size_t>(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
