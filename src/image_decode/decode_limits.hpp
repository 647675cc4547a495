#pragma once

#include <cstddef>
#include <cstdint>

namespace velloquin::image_decode {

// Largest encoded file accepted, compared with the size the file system reports.
inline constexpr std::uint64_t kMaxEncodedImageBytes = 536'870'912;

// The header rules look at no more than this many leading bytes.
inline constexpr std::size_t kHeaderReadBytes = 1'048'576;

// Decoded images are 1 to 65,535 pixels a side and at most 100 million pixels.
inline constexpr std::uint32_t kMaxImageDimension = 65'535;
inline constexpr std::uint64_t kMaxImagePixels = 100'000'000;

// Total memory a decoder may allocate for one image, its output buffer included.
inline constexpr std::uint64_t kDecoderAllocationLimit = 536'870'912;

// What the codec layer is allowed while decoding one image.
struct DecodeLimits {
  std::uint64_t max_alloc_bytes = kDecoderAllocationLimit;
  std::uint32_t max_width = kMaxImageDimension;
  std::uint32_t max_height = kMaxImageDimension;
};

}  // namespace velloquin::image_decode
