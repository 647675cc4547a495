#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace velloquin::pixel_memory {

// Buffers of at least this many bytes are what the C library maps afresh for every allocation (see
// platform/memory_reuse.hpp) and the system then clears page by page as they are first touched: a decoded
// 2048 x 2048 frame is 16 MiB, its 16-bit premultiplied copy 32 MiB, and frame work needs such buffers for
// every frame. The C library reuses smaller ones itself, though each thread's first ones are fresh small
// pages (see kCarvedBufferBytes).
inline constexpr std::size_t kPooledBufferBytes = std::size_t{4} << 20;

// Buffers from this size up to kPooledBufferBytes, asked for while some PixelBufferReuse lives, are carved
// out of large pages by the pool (allocate_carved_buffer) rather than taken from the heap: every worker of
// a many-frame work holds a few of them (a decoded 512 x 512 frame is 1 MiB, its filtered rows and
// deflated stream a quarter of that each), and from the heap each worker's first ones come as fresh small
// pages, one fault for every 4 KiB.
inline constexpr std::size_t kCarvedBufferBytes = std::size_t{32} << 10;

// Freed buffers kept at most, in bytes, whatever the work's limit.
inline constexpr std::uint64_t kMaxKeptBufferBytes = std::uint64_t{1} << 30;

// How long kept buffers outlive the last PixelBufferReuse: work that comes in bursts (an analysis after
// every change of the settings, the pre-pass and then the composition of an export) finds them still there.
inline constexpr std::chrono::milliseconds kKeptBufferGrace{2000};

// Memory for buffers of kPooledBufferBytes or more, mapped from the system in large pages
// (platform/page_mapping.hpp). Sizes are rounded up to a class (an eighth more at most), and a buffer freed
// while a PixelBufferReuse lives is kept, mapped and touched, for the next allocation that it can serve (the
// smallest kept buffer at least as large, if it is at most four times as large) instead of going back to
// the system: the buffers of a frame are then those that the frames before it left, whatever their order
// and sizes.
//
// The pool bounds what it keeps, not what is in use: every allocation is served, and what the work holds is
// bounded by that work's own accounting. A freed buffer is kept only while what is in use (by the sizes of
// the buffers handed out) and kept together stays within the largest working-memory limit among the live
// PixelBufferReuse, and a fresh allocation first gives back the oldest kept buffers until that holds again;
// what is kept also never passes kMaxKeptBufferBytes nor what the process's pixel budget
// (pixel_memory_budget.hpp) has left unadmitted. So the pool adds nothing beyond the limit that bounds the
// work it serves, nor beyond the budget that all pixel work of the process shares. When the last
// PixelBufferReuse ends, the limit of that work holds for the grace period still, and then everything kept
// goes back to the system (from a thread of the pool's own, or at once when that thread cannot be had).
//
// allocate_pooled_buffer throws std::bad_alloc as operator new does; free_pooled_buffer takes the size that
// was asked for. Under the address sanitizer a buffer is addressable only as far as it was asked for while
// in use, and not at all while kept.
void* allocate_pooled_buffer(std::size_t bytes);
void free_pooled_buffer(void* buffer, std::size_t bytes) noexcept;

// A buffer of kCarvedBufferBytes to kPooledBufferBytes, carved out of rooms mapped in large pages (which
// come as they are first touched, whole) and kept and given back by the rules above, each on its own;
// null when no PixelBufferReuse lives (nor its grace period) or no room can be had, for the caller to take
// the memory from the heap instead. free_carved_buffer gives back a buffer that allocate_carved_buffer
// answered and answers true; for any other it does nothing and answers false.
void* allocate_carved_buffer(std::size_t bytes) noexcept;
bool free_carved_buffer(void* buffer, std::size_t bytes) noexcept;

// Held by a body for the length of its many-frame work (bounds analysis, an export), with the working
// memory that work may take, so that each frame's large buffers are those of the frames before it. Any
// number may live at once, on any threads.
class PixelBufferReuse {
 public:
  explicit PixelBufferReuse(std::uint64_t working_memory_limit);
  ~PixelBufferReuse();
  PixelBufferReuse(const PixelBufferReuse&) = delete;
  PixelBufferReuse& operator=(const PixelBufferReuse&) = delete;

 private:
  std::uint64_t limit_;
};

struct PooledBufferBytes {
  std::uint64_t in_use = 0;  // handed out and not yet freed, by class size
  std::uint64_t kept = 0;    // freed and kept for reuse
};
PooledBufferBytes pooled_buffer_bytes();

// The class size that a request of `bytes` (at least kPooledBufferBytes) is served with.
std::size_t pooled_buffer_class(std::size_t bytes);

// Replaces kKeptBufferGrace, counted from the end of the last PixelBufferReuse (0: everything kept goes
// back as it ends). For tests.
void set_kept_buffer_grace(std::chrono::milliseconds grace);

}  // namespace velloquin::pixel_memory
