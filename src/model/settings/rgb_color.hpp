#pragma once

#include <cstdint>

namespace velloquin::model {

// An opaque colour.
struct RgbColor {
  std::uint8_t r{};
  std::uint8_t g{};
  std::uint8_t b{};

  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

}  // namespace velloquin::model
