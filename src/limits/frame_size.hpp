#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "limits/checked_arithmetic.hpp"

// The size rules of every image this system holds in memory: a decoded image, a frame being keyed or
// measured, a planned crop. Each caller keeps its own error code and message.
namespace velloquin::limits {

inline constexpr std::uint32_t kMaxFrameSide = 65'535;
inline constexpr std::uint64_t kMaxFramePixels = 100'000'000;

// More than 65,535 pixels on a side, or more than 100,000,000 pixels in all.
constexpr bool frame_size_exceeds_limits(std::uint64_t width, std::uint64_t height) {
  return width > kMaxFrameSide || height > kMaxFrameSide || width * height > kMaxFramePixels;
}

// 1 to 65,535 pixels a side and at most 100,000,000 pixels. Signed, so that a computed extent can be
// passed as it is: nothing below 1 is a size.
constexpr bool frame_size_within_limits(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 &&
         !frame_size_exceeds_limits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

// The bytes of an 8-bit RGBA buffer of this size, four a pixel, saturating rather than wrapping, so that no
// size can claim to match a buffer it does not.
constexpr std::size_t rgba_buffer_size(std::uint32_t width, std::uint32_t height) {
  static_assert(std::numeric_limits<std::size_t>::max() >= std::numeric_limits<std::uint64_t>::max());
  return saturating_mul(saturating_mul(std::uint64_t{width}, std::uint64_t{height}), std::uint64_t{4});
}

}  // namespace velloquin::limits
