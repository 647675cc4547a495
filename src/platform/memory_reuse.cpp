#include "platform/memory_reuse.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstddef>

#include "platform/threads/ordered_parallel.hpp"

namespace velloquin::platform {
namespace {

// Buffers up to this size come from the heap and are reused there.
constexpr int kMappedFromBytes = 4 << 20;
// Free memory at the top of a heap is handed back only beyond this much.
constexpr int kReturnedBeyondBytes = 16 << 20;
// Heaps shared by all threads: one a core, two at least. By default the C library gives threads heaps of
// their own, up to eight a core, and memory freed in one is reused only by the threads of that one: frame
// work on every core then grows a heap per worker out of fresh pages, and the workers of the next pass (an
// export's composition after its pre-pass) start on other heaps again. Fewer heaps than cores make the
// workers wait for each other's allocations instead: two heaps for eight workers cost an import of a
// thousand frames a tenth of its time.
constexpr std::size_t kFewestHeaps = 2;

}  // namespace

void keep_freed_memory_for_reuse() noexcept {
  // Advice only: where it is refused, memory is handed back as before.
  ::mallopt(M_MMAP_THRESHOLD, kMappedFromBytes);
  ::mallopt(M_TRIM_THRESHOLD, kReturnedBeyondBytes);
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<std::size_t>(usable_cores(), kFewestHeaps, 1024)));
}

}  // namespace velloquin::platform
