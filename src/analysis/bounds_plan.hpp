#pragma once

#include <cstdint>
#include <vector>

#include "error/app_error.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/settings/bounds_settings.hpp"

namespace velloquin::analysis {

// Turns the measurements of all selected frames (measure_frame_bounds, in selection order, all of one
// source size) into the shared plan. Content frames are those with a content rectangle; empty frames take
// no part in the medians, unions or outlier tests.
//
// - unionBounds: the bounding box of the content rectangles.
// - sharedTargetAnchor: the lower medians (element (n - 1) / 2 of the sorted values) of the anchors' x and,
//   separately, y values; computed in every mode.
// - translation: target anchor - frame anchor in the stabilising modes, (0, 0) for preserveSourceMotion and
//   for empty frames.
// - sharedCrop: with sharedTrim, the bounding box of the translated rectangles grown by `padding` on every
//   side; without it, the bounding box of the translated rectangles and the source frame (no padding), which
//   may reach beyond the frame with negative x or y. It must lie within the signed 32-bit range, then be 1 to
//   65,535 pixels a side and at most 100,000,000 pixels (invalid_bounds).
// - warnings, in this order: `empty` alone for an empty frame; for a content frame `touches_edge` (its
//   rectangle meets a source edge), `size_outlier` (4 x count below the median count M, or count above
//   4 x M), `anchor_outlier` (anchor more than max(width, height) / 4 from the target on either axis),
//   `dominates_union` (with another content frame present: twice the part of its rectangle outside the
//   others' bounding box exceeds the union's area), then `would_clip` with wouldClip when its translated
//   rectangle leaves the crop.
// - transformedBounds and transformedAnchor: the translated rectangle and anchor relative to the crop.
//
// Whatever a measurement carried of an earlier plan (translation, transformed values, warnings,
// wouldClip) is replaced. A content frame handed in without an anchor gets the one measuring would have
// given it. Coordinates are computed in 64 bits; a value that leaves the signed 32-bit range fails with
// invalid_bounds "The padded crop exceeds the supported coordinate range." instead of wrapping.
//
// Errors in the order checked: the settings (check_bounds_settings); an empty list and a source width or
// height of 0 (analysis_failed); no content frame (all_frames_empty); the crop. The list is released on
// failure. The result carries algorithmVersion 1 and cacheHit false.
Result<model::BoundsAnalysisResult> plan_frame_bounds(std::uint64_t generation, std::uint64_t source_revision,
                                                      std::uint32_t source_width, std::uint32_t source_height,
                                                      std::vector<model::FrameBoundsPlan> frames,
                                                      const model::BoundsSettings& settings);

// The plan entry of a frame: the first entry of the plan's frames whose frameIndex is `frame_index`, or
// null. Previews and the export look frames up this way.
const model::FrameBoundsPlan* find_frame_plan(const model::BoundsAnalysisResult& plan,
                                              std::uint64_t frame_index);

}  // namespace velloquin::analysis
