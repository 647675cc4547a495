#pragma once

namespace velloquin::platform {

// Frame work allocates and frees buffers of one to a few megabytes many times a second on every core.
// By default the C library hands such freed memory back to the system at once and takes it again for the
// next frame, so that every frame pays for fresh zeroed pages (on the export of a few hundred frames,
// a third of the processor time). Called once at start-up, this keeps up to a few megabytes freed for
// reuse, in heaps that all threads share; larger buffers (a sprite sheet, say) are still mapped and returned
// on their own (pixel buffers that large have a pool of their own, pixel_memory/pixel_buffer_pool.hpp).
void keep_freed_memory_for_reuse() noexcept;

}  // namespace velloquin::platform
