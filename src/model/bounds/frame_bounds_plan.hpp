#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/bounds/bounds_warning_code.hpp"
#include "model/engine/descriptor.hpp"
#include "model/geometry/int_rect.hpp"

namespace velloquin::model {

// The bounds plan of one analysed frame. The four optional members are absent for an empty frame.
struct FrameBoundsPlan {
  // The index of the planned FrameInfo.
  std::uint64_t frameIndex{};
  // No pixel of the frame reaches the alpha threshold.
  bool empty{};
  std::uint64_t qualifyingPixelCount{};
  // Smallest rectangle holding every qualifying pixel, in source-frame coordinates.
  std::optional<IntRect> contentBounds{};
  // The frame's own anchor, in source-frame coordinates.
  std::optional<IntPoint> frameAnchor{};
  // The offset by which the frame is moved before cropping.
  IntPoint translation{};
  // Content bounds after the translation, relative to the shared crop's top-left corner.
  std::optional<IntRect> transformedBounds{};
  // Anchor after the translation, relative to the shared crop's top-left corner.
  std::optional<IntPoint> transformedAnchor{};
  // In the order in which the analysis raised them.
  std::vector<BoundsWarningCode> warnings{};
  // The translated content does not fit inside the shared crop (would_clip is then among the warnings).
  bool wouldClip{};

  friend bool operator==(const FrameBoundsPlan&, const FrameBoundsPlan&) = default;
};

template <>
struct RecordTraits<FrameBoundsPlan> {
  static constexpr std::string_view name = "FrameBoundsPlan";
  static constexpr auto fields =
      std::make_tuple(engine::field("frameIndex", &FrameBoundsPlan::frameIndex),
                      engine::field("empty", &FrameBoundsPlan::empty),
                      engine::field("qualifyingPixelCount", &FrameBoundsPlan::qualifyingPixelCount),
                      engine::field("contentBounds", &FrameBoundsPlan::contentBounds),
                      engine::field("frameAnchor", &FrameBoundsPlan::frameAnchor),
                      engine::field("translation", &FrameBoundsPlan::translation),
                      engine::field("transformedBounds", &FrameBoundsPlan::transformedBounds),
                      engine::field("transformedAnchor", &FrameBoundsPlan::transformedAnchor),
                      engine::field("warnings", &FrameBoundsPlan::warnings),
                      engine::field("wouldClip", &FrameBoundsPlan::wouldClip));
};

}  // namespace velloquin::model
