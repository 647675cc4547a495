#include "platform/memory_reuse.hpp"

#include <malloc.h>

namespace velloquin::platform {
namespace {

// Buffers up to this size come from the heap and are reused there.
constexpr int kMappedFromBytes = 4 << 20;
// Free memory at the top of a heap is handed back only beyond this much.
constexpr int kReturnedBeyondBytes = 16 << 20;

}  // namespace

void keep_freed_memory_for_reuse() noexcept {
  // Advice only: where it is refused, memory is handed back as before.
  ::mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
  ::mallopt(M_TRIM_THRESHOLD, kReturnedBeyondBytes);
}

}  // namespace velloquin::platform
