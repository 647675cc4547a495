/*
 * Runs one batch job's export through the common export pipeline and turns its progress callbacks
 * into batch events. The pipeline knows nothing of the batch: the run and job identifiers come
 * from the context and are added to each event here.
 */
#include "export/batch_job_export.hpp"

#include "model/batch/batch_job_records.hpp"

namespace velloquin::export_ {

void emit_batch_export_progress(const BatchProgressContext& context, std::uint64_t completed, std::uint64_t total,
                                const std::string& message) {
  // The state stays running even when completed equals total, so the last event here does not
  // announce the job's end.
  const model::BatchProgressEvent event{
      .runId = context.runId,
      .jobId = context.jobId,
      .jobIndex = context.jobIndex,
      .totalJobs = context.totalJobs,
      .state = model::BatchJobState::running,
      .stage = "export",
      .completed = completed,
      .total = total,
      .percent = progress_percent(completed, total),
      .message = message,
  };
  (void)context.app.emit(model::kBatchProgressEventName, model::batch_progress_event_to_json(event));
}

Result<model::ExportResult> export_batch_job(const model::ExportRequest& request, const state::CancelFlag& cancel,
                                             BatchProgressContext context, const ExportEnvironment& environment) {
  // Captures context by reference, which holds because context lives in this function until
  // run_export returns; the callback must not be used after that.
  const ExportProgress progress = [&](std::uint64_t completed, std::uint64_t total, const std::string& message) {
    emit_batch_export_progress(context, completed, total, message);
  };
  return run_export(request, cancel, progress, environment);
}

}  // namespace velloquin::export_
