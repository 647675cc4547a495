#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"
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

template <>
struct RecordTraits<ProcessingSettings> {
  static constexpr std::string_view name = "ProcessingSettings";
  static constexpr auto fields =
      std::make_tuple(engine::field("enabled", &ProcessingSettings::enabled),
                      engine::field("target", &ProcessingSettings::target),
                      engine::field("tolerance", &ProcessingSettings::tolerance),
                      engine::field("edgeSoftness", &ProcessingSettings::edgeSoftness),
                      engine::field("spillSuppression", &ProcessingSettings::spillSuppression));
};

}  // namespace velloquin::model
