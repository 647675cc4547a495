#pragma once

#include "error/app_error.hpp"
#include "framework/core/app_handle.hpp"
#include "model/requests/extraction_request.hpp"
#include "model/results/extraction_result.hpp"
#include "model/results/progress_event.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {

// Sends "velloquin://progress" with the record to every listener; a failed send is ignored.
void emit_progress(const framework::AppHandle& app, const model::ProgressEvent& event);

// The body of extract_frames: run_frame_extraction with its progress sent as "velloquin://progress"
// events. `cancel` is the flag registered for the request's jobId.
Result<model::ExtractionResult> extract_frames_body(const model::ExtractionRequest& request,
                                                    state::CancelFlag cancel, const framework::AppHandle& app);

}  // namespace velloquin::media
