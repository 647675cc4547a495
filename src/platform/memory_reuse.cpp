#include "platform/memory_reuse.hpp"

#include <malloc.h>

namespace velloquin::platform {
namespace {

// Buffers up to this size come from the heap and are reused there.
constexpr int kMappedFromBytes = 4 << 20;
// Free memory at the top of a heap is handed back only beyond this much.
constexpr int kReturnedBeyondBytes = 16 << 20;
// Heaps shared by all threads. By default the C library gives threads heaps of their own, up to eight a
// core, and memory freed in one is reused only by the threads of that one: frame work on every core then
// grows a heap per worker out of fresh pages, and the workers of the next pass (an export's composition
// after its pre-pass) start on other heaps again. Its allocations are few and large, so threads seldom
// wait for a shared heap.
constexpr int kSharedHeaps = 2;

}  // namespace

void keep_freed_memory_for_reuse() noexcept {
  // Advice only: where it is refused, memory is handed back as before.
  ::mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
  ::mallopt(M_TRIM_THRESHOLD, kReturnedBeyondBytes);
  ::mallopt(M_ARENA_MAX, kSharedHeaps);
}

}  // namespace velloquin::platform
