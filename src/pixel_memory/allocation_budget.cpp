/*
 * Charges malloc-style allocations to whichever budget a scope has made current on the calling
 * thread, and gives the bytes back when blocks shrink or are freed. The size stored in front of
 * each block tells reallocation and freeing how much to settle. With no current budget nothing is
 * counted, so a block's allocation and release belong under the same budget for its count to
 * balance.
 */
#include "pixel_memory/allocation_budget.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace velloquin::pixel_memory {
namespace {

thread_local AllocationBudget* current_budget = nullptr;

// Each block carries its size in front of it; the header keeps the block aligned for
// any fundamental type.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                : sizeof(std::size_t);

bool charge(std::size_t bytes) {
  return current_budget == nullptr || current_budget->try_charge(bytes);
}

void uncharge(std::size_t bytes) {
  if (current_budget != nullptr) current_budget->release(bytes);
}

std::size_t stored_size(void* user_block) {
  std::size_t size;
  std::memcpy(&size, static_cast<unsigned char*>(user_block) - kHeader, sizeof size);
  return size;
}

void* finish(void* raw, std::size_t size) {
  std::memcpy(raw, &size, sizeof size);
  return static_cast<unsigned char*>(raw) + kHeader;
}

}  // namespace

// Scopes nest: the earlier budget is put back on destruction, so they must end in reverse order on
// the thread that began them.
ScopedAllocationBudget::ScopedAllocationBudget(AllocationBudget& budget) : previous_(current_budget) {
  current_budget = &budget;
}

ScopedAllocationBudget::~ScopedAllocationBudget() {
  current_budget = previous_;
}

void* budget_malloc(std::size_t size) {
  // The header is not charged, but adding it must not overflow the size.
  if (size > std::numeric_limits<std::size_t>::max() - kHeader || !charge(size)) return nullptr;
  void* raw = std::malloc(size + kHeader);
  if (raw == nullptr) {
    uncharge(size);
    return nullptr;
  }
  return finish(raw, size);
}

void* budget_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  void* block = budget_malloc(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* budget_realloc(void* block, std::size_t size) {
  if (block == nullptr) return budget_malloc(size);
  const std::size_t old_size = stored_size(block);
  if (size > std::numeric_limits<std::size_t>::max() - kHeader) return nullptr;
  // Only growth is charged, and before the block is touched: going from 100 to 160 bytes charges
  // 60. On refusal or failure the old block stays valid with its old charge.
  if (size > old_size && !charge(size - old_size)) return nullptr;
  void* raw = std::realloc(static_cast<unsigned char*>(block) - kHeader, size + kHeader);
  if (raw == nullptr) {
    if (size > old_size) uncharge(size - old_size);
    return nullptr;
  }
  if (size < old_size) uncharge(old_size - size);
  return finish(raw, size);
}

void budget_free(void* block) {
  if (block == nullptr) return;
  uncharge(stored_size(block));
  std::free(static_cast<unsigned char*>(block) - kHeader);
}

}  // namespace velloquin::pixel_memory
