#pragma once

#include <cstdint>
#include <string_view>

#include "error/app_error.hpp"

// The texts of the bounds analysis, shared by the analysis command, the processed preview and the export,
// which measure, plan and transform frames with the same routines.
namespace velloquin::analysis {

inline constexpr std::uint32_t kMaxBoundsPadding = 4'096;

inline constexpr std::string_view kStaleAnalysisMessage =
    "The bounds analysis was superseded by newer settings.";
// stale_analysis with kStaleAnalysisMessage, no detail: what an analysis overtaken by a newer request
// answers, whether the wrapper or the body notices.
AppError stale_analysis_error();
inline constexpr std::string_view kAlphaThresholdMessage = "Alpha threshold must be between 1 and 255.";
// Filled with kMaxBoundsPadding.
inline constexpr std::string_view kPaddingTooLargeTemplate = "Bounds padding cannot exceed {} source pixels.";
inline constexpr std::string_view kNoFrameSelectedMessage =
    "Select at least one frame before analyzing bounds.";
inline constexpr std::string_view kInvalidSourceDimensionsMessage =
    "The source frame has invalid dimensions.";
inline constexpr std::string_view kAllFramesEmptyMessage =
    "Every selected frame is empty at the current alpha threshold.";
inline constexpr std::string_view kCoordinateRangeMessage =
    "The padded crop exceeds the supported coordinate range.";
inline constexpr std::string_view kTransformTooLargeMessage =
    "The planned bounds transform exceeds Velloquin's allocation safety limit.";
inline constexpr std::string_view kMixedSourceSizesMessage =
    "Selected frames must share one source coordinate space.";
// Filled with the frame's one-based number (one_based_frame_number).
inline constexpr std::string_view kFrameDecodeTemplate = "Frame {} could not be decoded for bounds analysis.";

}  // namespace velloquin::analysis
