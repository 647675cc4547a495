#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The result of sample_frame_pixel: the four channels of one pixel of the decoded frame.
struct PixelSample {
  std::uint8_t r{};
  std::uint8_t g{};
  std::uint8_t b{};
  std::uint8_t a{};

  friend bool operator==(const PixelSample&, const PixelSample&) = default;
};

template <>
struct RecordTraits<PixelSample> {
  static constexpr std::string_view name = "PixelSample";
  static constexpr auto fields =
      std::make_tuple(engine::field("r", &PixelSample::r), engine::field("g", &PixelSample::g),
                      engine::field("b", &PixelSample::b), engine::field("a", &PixelSample::a));
};

}  // namespace velloquin::model
