#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// A rectangle of pixels in the coordinates of the image it describes (columns from the left, rows from the
// top).
struct IntRect {
  std::int32_t x{};
  std::int32_t y{};
  std::uint32_t width{};
  std::uint32_t height{};

  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// A pixel position or a pixel offset.
struct IntPoint {
  std::int32_t x{};
  std::int32_t y{};

  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

template <>
struct RecordTraits<IntRect> {
  static constexpr std::string_view name = "IntRect";
  static constexpr auto fields =
      std::make_tuple(engine::field("x", &IntRect::x), engine::field("y", &IntRect::y),
                      engine::field("width", &IntRect::width), engine::field("height", &IntRect::height));
};

template <>
struct RecordTraits<IntPoint> {
  static constexpr std::string_view name = "IntPoint";
  static constexpr auto fields =
      std::make_tuple(engine::field("x", &IntPoint::x), engine::field("y", &IntPoint::y));
};

}  // namespace velloquin::model
