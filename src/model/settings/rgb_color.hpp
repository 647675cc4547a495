/*
 * Defines a colour of three 8-bit channels without alpha, and the descriptor that gives it its
 * JSON keys.
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// An opaque colour.
struct RgbColor {
  std::uint8_t r{};
  std::uint8_t g{};
  std::uint8_t b{};

  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

template <>
struct RecordTraits<RgbColor> {
  static constexpr std::string_view name = "RgbColor";
  // Red, green, blue order matters for positional input, where 255, 0, 0 is pure red.
  static constexpr auto fields = std::make_tuple(
      engine::field("r", &RgbColor::r), engine::field("g", &RgbColor::g), engine::field("b", &RgbColor::b));
};

}  // namespace velloquin::model
