#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/processing_settings.hpp"

namespace velloquin::model {

// The argument of analyze_bounds.
struct BoundsAnalysisRequest {
  // Raised into the bounds-analysis generation counter; a newer request supersedes this one.
  std::uint64_t generationId{};
  // The interface's revision number of the source media, part of the bounds cache key.
  std::uint64_t sourceRevision{};
  // The included ones are analysed.
  std::vector<FrameInfo> frames{};
  ProcessingSettings processing{};
  BoundsSettings bounds{};

  friend bool operator==(const BoundsAnalysisRequest&, const BoundsAnalysisRequest&) = default;
};

template <>
struct RecordTraits<BoundsAnalysisRequest> {
  static constexpr std::string_view name = "BoundsAnalysisRequest";
  static constexpr auto fields =
      std::make_tuple(engine::field("generationId", &BoundsAnalysisRequest::generationId),
                      engine::field("sourceRevision", &BoundsAnalysisRequest::sourceRevision),
                      engine::field("frames", &BoundsAnalysisRequest::frames),
                      engine::field("processing", &BoundsAnalysisRequest::processing),
                      engine::field("bounds", &BoundsAnalysisRequest::bounds));
};

}  // namespace velloquin::model
