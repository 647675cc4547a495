#pragma once

#include <cstdint>
#include <string>

namespace velloquin::model {

// The argument of sample_frame_pixel.
struct PixelSampleRequest {
  // A frame image inside a managed workspace.
  std::string framePath{};
  std::uint32_t x{};
  std::uint32_t y{};

  friend bool operator==(const PixelSampleRequest&, const PixelSampleRequest&) = default;
};

}  // namespace velloquin::model
