#pragma once

#include <cstdint>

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

}  // namespace velloquin::model
