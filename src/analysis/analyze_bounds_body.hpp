#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "error/app_error.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "model/requests/bounds_analysis_request.hpp"
#include "state/request_generation.hpp"

namespace velloquin::analysis {

// The body of analyze_bounds, on a blocking thread. Checks that the request is still current (the counter
// equals its generationId) at its start, before each frame and before planning, and ends with
// stale_analysis "The bounds analysis was superseded by newer settings." when a newer request has raised
// the counter. With no included frame: analysis_failed, no file opened. Then, for each included frame in
// list order: verify_managed_frame (its error unchanged); decode through the still-image guard
// (analysis_failed "Frame <index + 1> could not be decoded for bounds analysis."); colour-key with
// `processing` and convert to 8-bit RGBA; the first frame fixes the source size, a later one of another
// size fails with invalid_bounds "Selected frames must share one source coordinate space."; measure with
// `bounds`. Finally plan_frame_bounds over the measurements.
//
// The frames are worked on by every usable core at once, each worker holding one frame image; what the
// caller sees is what the frames give one after another: the error answered is that of the first failing
// frame in selection order, and a request overtaken while its frames are at work ends stale.
//
// Frames are analysed whatever bounds.enabled says; that flag only enters the cache key. A null counter
// counts as superseded. The body releases its share of the counter when it ends.
Result<model::BoundsAnalysisResult> analyze_bounds_body(
    model::BoundsAnalysisRequest request, std::shared_ptr<const state::RequestGeneration> generation);

// Called with the 0-based position of each included frame just before its currency check (from the worker
// that takes the frame, never two calls at once), and with the number of included frames just before the
// check ahead of planning: how tests overtake an analysis that is under way.
using BeforeFrameHook = std::function<void(std::size_t position)>;

Result<model::BoundsAnalysisResult> analyze_bounds_body(
    model::BoundsAnalysisRequest request, std::shared_ptr<const state::RequestGeneration> generation,
    const BeforeFrameHook& before_frame);

}  // namespace velloquin::analysis
