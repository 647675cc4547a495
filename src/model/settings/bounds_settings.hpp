#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"
#include "model/enum_text.hpp"

namespace velloquin::model {

// How the frames are aligned to each other before the shared crop is planned.
enum class MotionMode : std::uint8_t { preserveSourceMotion, stabilizeBottomCenter, stabilizeCenter };

inline constexpr std::array<EnumText<MotionMode>, 3> kMotionModeTexts{{
    {MotionMode::preserveSourceMotion, "preserveSourceMotion"},
    {MotionMode::stabilizeBottomCenter, "stabilizeBottomCenter"},
    {MotionMode::stabilizeCenter, "stabilizeCenter"},
}};

template <>
struct EnumTraits<MotionMode> {
  static constexpr std::string_view type_name = "MotionMode";
  static constexpr std::span<const EnumText<MotionMode>> texts = kMotionModeTexts;
};

static_assert(lists_variants_in_order(kMotionModeTexts));

// The alpha-bounds analysis and its shared crop. Never written as an object of its own: a project's bounds
// block writes these five members flattened ahead of its own.
struct BoundsSettings {
  bool enabled{};
  // The alpha value from which a pixel counts as content.
  std::uint8_t alphaThreshold{};
  // Trim the shared crop to the frames' content instead of covering the whole frame.
  bool sharedTrim{};
  // Margin added around the trimmed crop, in source pixels.
  std::uint32_t padding{};
  MotionMode motionMode{};

  friend bool operator==(const BoundsSettings&, const BoundsSettings&) = default;
};

template <>
struct RecordTraits<BoundsSettings> {
  static constexpr std::string_view name = "BoundsSettings";
  static constexpr auto fields =
      std::make_tuple(engine::field("enabled", &BoundsSettings::enabled),
                      engine::field("alphaThreshold", &BoundsSettings::alphaThreshold),
                      engine::field("sharedTrim", &BoundsSettings::sharedTrim),
                      engine::field("padding", &BoundsSettings::padding),
                      engine::field("motionMode", &BoundsSettings::motionMode));
};

}  // namespace velloquin::model
