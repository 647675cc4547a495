#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/bounds/frame_bounds_plan.hpp"
#include "model/engine/descriptor.hpp"
#include "model/geometry/int_rect.hpp"

namespace velloquin::model {

// The version of the bounds analysis and of colour-key processing that results, previews and metadata record.
inline constexpr std::uint32_t kBoundsAlgorithmVersion = 1;

// One bounds analysis: the answer of analyze_bounds, a value of the bounds cache, and the optional analysis
// the interface hands back with a preview request.
struct BoundsAnalysisResult {
  std::uint64_t generationId{};
  std::uint64_t sourceRevision{};
  std::uint32_t algorithmVersion{};
  std::uint32_t sourceWidth{};
  std::uint32_t sourceHeight{};
  // Union of the content bounds of the non-empty frames.
  IntRect unionBounds{};
  // The crop that every frame is cut to, in source-frame coordinates.
  IntRect sharedCrop{};
  // The anchor position that stabilised frames are moved to.
  IntPoint sharedTargetAnchor{};
  // One plan per analysed frame, in request order.
  std::vector<FrameBoundsPlan> frames{};
  // The reply came from the bounds cache.
  bool cacheHit{};

  friend bool operator==(const BoundsAnalysisResult&, const BoundsAnalysisResult&) = default;
};

template <>
struct RecordTraits<BoundsAnalysisResult> {
  static constexpr std::string_view name = "BoundsAnalysisResult";
  static constexpr auto fields =
      std::make_tuple(engine::field("generationId", &BoundsAnalysisResult::generationId),
                      engine::field("sourceRevision", &BoundsAnalysisResult::sourceRevision),
                      engine::field("algorithmVersion", &BoundsAnalysisResult::algorithmVersion),
                      engine::field("sourceWidth", &BoundsAnalysisResult::sourceWidth),
                      engine::field("sourceHeight", &BoundsAnalysisResult::sourceHeight),
                      engine::field("unionBounds", &BoundsAnalysisResult::unionBounds),
                      engine::field("sharedCrop", &BoundsAnalysisResult::sharedCrop),
                      engine::field("sharedTargetAnchor", &BoundsAnalysisResult::sharedTargetAnchor),
                      engine::field("frames", &BoundsAnalysisResult::frames),
                      engine::field("cacheHit", &BoundsAnalysisResult::cacheHit));
};

}  // namespace velloquin::model
