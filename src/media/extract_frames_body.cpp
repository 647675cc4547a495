/*
 * Joins an extraction to the application's events: each progress record given to the sink is
 * written as JSON and emitted through `app`, while the result goes back to the caller unchanged.
 */
#include "media/extract_frames_body.hpp"

#include "media/frame_extraction.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::media {

void emit_progress(const framework::AppHandle& app, const model::ProgressEvent& event) {
  (void)app.emit(model::kProgressEventName, model::progress_event_to_json(event));
}

Result<model::ExtractionResult> extract_frames_body(const model::ExtractionRequest& request,
                                                    state::CancelFlag cancel, const framework::AppHandle& app) {
  // Captures `app` by reference, which holds because the run ends before this function returns.
  const ExtractionProgressSink sink = [&app](model::ProgressEvent&& event) { emit_progress(app, event); };
  return run_frame_extraction(request, std::move(cancel), sink);
}

}  // namespace velloquin::media
