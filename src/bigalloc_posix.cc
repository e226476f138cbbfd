#include "bigalloc.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kalk {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this the heap serves well; above it a block is worth its own mapping.
constexpr std::size_t kBigBlock = std::size_t{4} << 20;

std::size_t mappedSize(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateBig(std::size_t bytes) {
  // Small blocks through operator new, the allocator that every other
  // container uses, so that a test's failing allocator reaches them too.
  if (bytes < kBigBlock) return ::operator new(bytes);
  // Map one huge page more than needed and trim, so that the block starts
  // on a huge-page boundary.
  const std::size_t size = mappedSize(bytes);
  void* raw =
      ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size)
    ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* block = reinterpret_cast<void*>(aligned);
  ::madvise(block, size, MADV_HUGEPAGE);  // only a hint: fine if refused
  return block;
}

void FreeBig(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kBigBlock) {
    ::operator delete(block);
  } else {
    ::munmap(block, mappedSize(bytes));
  }
}

}  // namespace kalk
