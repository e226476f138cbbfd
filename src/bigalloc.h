// Memory for the large arrays of doubles behind the stack. A pipe of
// millions of numbers grows the stack to hundreds of megabytes; backing big
// blocks with transparent huge pages saves most of the page faults and TLB
// misses that filling them would cost. Any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace kalk {

/// Small blocks come from operator new, big ones straight from the system.
/// Both throw std::bad_alloc when memory runs out.
void* AllocateBig(std::size_t bytes);
void FreeBig(void* block, std::size_t bytes);

template <typename T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <typename U>
  BigAllocator(const BigAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateBig(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeBig(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const BigAllocator<U>&) const {
    return true;
  }
};

/// The stack's values, bottom first.
using Values = std::vector<double, BigAllocator<double>>;

}  // namespace kalk
