/*
 * Connects an export to the app's listeners: run_export does the work, and each progress call it
 * makes becomes one event carrying the request's job id.
 */
#include "export/export_frames_body.hpp"

#include "model/results/progress_event.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::export_ {

void emit_export_progress(const framework::AppHandle& app, const std::string& job_id, std::uint64_t completed,
                          std::uint64_t total, const std::string& message) {
  const model::ProgressEvent event{
      .jobId = job_id,
      .phase = std::string(model::kExportProgressPhase),
      .completed = completed,
      .total = total,
      .percent = progress_percent(completed, total),
      .message = message,
  };
  (void)app.emit(model::kProgressEventName, model::progress_event_to_json(event));
}

Result<model::ExportResult> export_frames_body(model::ExportRequest request, framework::AppHandle app,
                                               state::CancelFlag cancel, const ExportEnvironment& environment) {
  // Captures `request` and `app` by reference, which holds because both parameters outlive the
  // run_export call; the callback must not be kept beyond it.
  const ExportProgress progress = [&](std::uint64_t completed, std::uint64_t total, const std::string& message) {
    emit_export_progress(app, request.jobId, completed, total, message);
  };
  return run_export(request, cancel, progress, environment);
}

}  // namespace velloquin::export_
