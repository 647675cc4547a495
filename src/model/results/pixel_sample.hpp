#pragma once

#include <cstdint>

namespace velloquin::model {

// The result of sample_frame_pixel: the four channels of one pixel of the decoded frame.
struct PixelSample {
  std::uint8_t r{};
  std::uint8_t g{};
  std::uint8_t b{};
  std::uint8_t a{};

  friend bool operator==(const PixelSample&, const PixelSample&) = default;
};

}  // namespace velloquin::model
