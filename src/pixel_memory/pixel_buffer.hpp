#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "pixel_memory/pixel_buffer_pool.hpp"

namespace velloquin::pixel_memory {

// The allocator of pixel buffers. Elements that a buffer grows by are left uninitialised (resize(n) does
// not clear them; resize(n, 0) and assign(n, 0) still do), because every decoder, conversion and resampler
// writes each of its output's samples: clearing them first would only cost a pass over memory, for a large
// frame the largest part of its decode. Large buffers come from the pixel buffer pool, which reuses them
// across frames, and so do those of a frame's size while many-frame work lasts.
template <class T>
class PixelAllocator {
 public:
  using value_type = T;

  PixelAllocator() noexcept = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kPooledBufferBytes) return static_cast<T*>(allocate_pooled_buffer(bytes));
    if (bytes >= kCarvedBufferBytes) {
      if (void* carved = allocate_carved_buffer(bytes)) return static_cast<T*>(carved);
    }
    return std::allocator<T>().allocate(n);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kPooledBufferBytes) return free_pooled_buffer(p, bytes);
    if (bytes >= kCarvedBufferBytes && free_carved_buffer(p, bytes)) return;
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const PixelAllocator&, const PixelAllocator&) noexcept { return true; }
};

// 8-bit samples, and 16-bit ones in native byte order.
using PixelBytes = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;
using PixelWords = std::vector<std::uint16_t, PixelAllocator<std::uint16_t>>;

// Samples compare with a plain vector by value.
template <class T>
bool operator==(const std::vector<T, PixelAllocator<T>>& a, const std::vector<T>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace velloquin::pixel_memory
