#pragma once

#include <span>

#include "error/app_error.hpp"
#include "export/memory/export_memory.hpp"
#include "export/memory/frame_footprint.hpp"
#include "export/kept_frames.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/requests/export_request.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::export_ {

// The memory the pre-pass works in: its frames are admitted through `gate` for what their decode holds
// (`sizes`, by position), and what it keeps of them goes to `kept` (null: nothing is kept).
struct PrepassMemory {
  FrameGate* gate = nullptr;
  std::span<const FrameSize> sizes;
  KeptFrames* kept = nullptr;
};

// The export's own bounds plan, measured afresh from the frames: for each included frame in order, a
// cancellation check ("Export was cancelled."), decode_frame_unkeyed_for_export, the size check against the
// first frame (invalid_bounds "Selected frames must share one source coordinate space.") and the bounds of
// the keyed alpha (measure_keyed_frame_bounds). Then plan_frame_bounds with generation and source revision
// 0, and a plan that would clip any frame is refused (planned_clipping "The bounds plan would clip selected
// frame content.").
//
// Frames are decoded and measured on several threads, but checked and collected in frame order, so the
// error answered is the one the lowest failing frame gives; the cancel flag is read again just before each
// frame's measurement is taken, and while a frame waits for its memory. What the key leaves visible of a
// frame is kept for the composition where `memory.kept` allows (kept_frames.hpp).
Result<model::BoundsAnalysisResult> run_bounds_prepass(std::span<const model::FrameInfo* const> frames,
                                                       const model::ExportRequest& request,
                                                       const state::CancelFlag& cancel,
                                                       platform::ParallelLimits limits,
                                                       const PrepassMemory& memory = {});

}  // namespace velloquin::export_
