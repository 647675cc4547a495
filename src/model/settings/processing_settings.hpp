#pragma once

#include <cstdint>

#include "model/settings/rgb_color.hpp"

namespace velloquin::model {

// The colour-key background removal.
struct ProcessingSettings {
  bool enabled{};
  RgbColor target{};
  // Colour distance up to which pixels are removed completely.
  std::uint8_t tolerance{};
  // Width of the partly transparent transition above the tolerance.
  std::uint8_t edgeSoftness{};
  // Strength of the removal of key-colour spill; 0 for none.
  std::uint8_t spillSuppression{};

  friend bool operator==(const ProcessingSettings&, const ProcessingSettings&) = default;
};

}  // namespace velloquin::model
