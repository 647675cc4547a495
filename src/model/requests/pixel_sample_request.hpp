/*
 * Holds one pixel-sampling request and the field table through which the engine matches JSON keys
 * and array positions to its members.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The argument of sample_frame_pixel.
struct PixelSampleRequest {
  // A frame image inside a managed workspace.
  std::string framePath{};
  std::uint32_t x{};
  std::uint32_t y{};

  friend bool operator==(const PixelSampleRequest&, const PixelSampleRequest&) = default;
};

template <>
struct RecordTraits<PixelSampleRequest> {
  static constexpr std::string_view name = "PixelSampleRequest";
  // Tuple order is the positional form: element 0 fills framePath, 1 fills x and 2 fills y, so
  // reordering changes how arrays are read.
  static constexpr auto fields =
      std::make_tuple(engine::field("framePath", &PixelSampleRequest::framePath),
                      engine::field("x", &PixelSampleRequest::x), engine::field("y", &PixelSampleRequest::y));
};

}  // namespace velloquin::model
