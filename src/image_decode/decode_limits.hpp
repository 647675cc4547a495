#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "limits/frame_size.hpp"

namespace velloquin::image_decode {

// Largest encoded file accepted, compared with the size the file system reports.
inline constexpr std::uint64_t kMaxEncodedImageBytes = 536'870'912;

// The header rules look at no more than this many leading bytes.
inline constexpr std::size_t kHeaderReadBytes = 1'048'576;

// Total memory a decoder may allocate for one image, its output buffer included.
inline constexpr std::uint64_t kDecoderAllocationLimit = 536'870'912;

// What the codec layer is allowed while decoding one image.
struct DecodeLimits {
  std::uint64_t max_alloc_bytes = kDecoderAllocationLimit;
  std::uint32_t max_width = limits::kMaxFrameSide;
  std::uint32_t max_height = limits::kMaxFrameSide;
  // Asked between bands of rows of a PNG decode, so that work nobody waits for any more ends soon
  // whatever the image's size: once it answers true, the decode fails with kDecodeGivenUpDetail.
  // Empty: the decode runs to its end.
  std::function<bool()> give_up = {};
};

}  // namespace velloquin::image_decode
