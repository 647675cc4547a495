#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "model/bounds/bounds_analysis_result.hpp"
#include "model/engine/descriptor.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/processing_settings.hpp"

namespace velloquin::model {

// The argument of render_processed_preview.
struct PreviewProcessingRequest {
  // Raised into the preview generation counter; a newer request supersedes this one.
  std::uint64_t generationId{};
  std::uint64_t sourceRevision{};
  FrameInfo frame{};
  ProcessingSettings processing{};
  BoundsSettings bounds{};
  // An earlier analysis handed back, whose plan is applied when given.
  std::optional<BoundsAnalysisResult> analysis{};

  friend bool operator==(const PreviewProcessingRequest&, const PreviewProcessingRequest&) = default;
};

template <>
struct RecordTraits<PreviewProcessingRequest> {
  static constexpr std::string_view name = "PreviewProcessingRequest";
  static constexpr auto fields =
      std::make_tuple(engine::field("generationId", &PreviewProcessingRequest::generationId),
                      engine::field("sourceRevision", &PreviewProcessingRequest::sourceRevision),
                      engine::field("frame", &PreviewProcessingRequest::frame),
                      engine::field("processing", &PreviewProcessingRequest::processing),
                      engine::field("bounds", &PreviewProcessingRequest::bounds),
                      engine::field("analysis", &PreviewProcessingRequest::analysis));
};

}  // namespace velloquin::model
