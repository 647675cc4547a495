#pragma once

#include <cstddef>
#include <cstdint>

namespace velloquin::pixel_memory {

// Counts the bytes one decode has allocated against its limit. A charge that would
// pass the limit is refused and leaves the count unchanged.
class AllocationBudget {
 public:
  explicit AllocationBudget(std::uint64_t limit) : limit_(limit) {}

  bool try_charge(std::uint64_t bytes) {
    if (bytes > limit_ - used_) return false;
    used_ += bytes;
    return true;
  }
  void release(std::uint64_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }
  std::uint64_t remaining() const { return limit_ - used_; }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

// Makes `budget` the one that the counting allocator below charges on this thread,
// until the scope ends. Decoders that accept allocation callbacks without a user
// pointer (libspng) reach their decode's budget through it.
class ScopedAllocationBudget {
 public:
  explicit ScopedAllocationBudget(AllocationBudget& budget);
  ~ScopedAllocationBudget();
  ScopedAllocationBudget(const ScopedAllocationBudget&) = delete;
  ScopedAllocationBudget& operator=(const ScopedAllocationBudget&) = delete;

 private:
  AllocationBudget* previous_;
};

// malloc-style functions that charge the current thread's budget; they return null
// when the charge is refused. Blocks must be freed with budget_free.
void* budget_malloc(std::size_t size);
void* budget_calloc(std::size_t count, std::size_t size);
void* budget_realloc(void* block, std::size_t size);
void budget_free(void* block);

}  // namespace velloquin::pixel_memory
