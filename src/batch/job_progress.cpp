/*
 * Builds the progress events of a job and emits them to the application under one event name. The
 * start, completion, failure, extraction and export functions fix some of the values and pass the
 * rest to send_batch_job_event, the one place where the context's identifiers are merged in and
 * the event is turned into JSON. No state is kept between calls, so the events go out in the order
 * in which callers send them.
 */
#include "batch/job_progress.hpp"

#include <utility>

#include "export/export_progress.hpp"

namespace velloquin::batch {

void send_batch_job_event(const BatchProgressContext& context, model::BatchJobState state,
                          std::string_view stage, std::uint64_t completed, std::uint64_t total,
                          double percent, std::string message) {
  // The stage arrives as a view and is copied into the event; the message is a by-value parameter
  // and can be moved.
  const model::BatchProgressEvent event{
      .runId = context.runId,
      .jobId = context.jobId,
      .jobIndex = context.jobIndex,
      .totalJobs = context.totalJobs,
      .state = state,
      .stage = std::string(stage),
      .completed = completed,
      .total = total,
      .percent = percent,
      .message = std::move(message),
  };
  (void)context.app.emit(model::kBatchProgressEventName, model::batch_progress_event_to_json(event));
}

void send_job_started(const BatchProgressContext& context) {
  send_batch_job_event(context, model::BatchJobState::running, kInspectStage, 0, 1, 0.0,
                       std::string(kInspectingMessage));
}

void send_job_completed(const BatchProgressContext& context) {
  send_batch_job_event(context, model::BatchJobState::completed, kCompleteStage, 1, 1, 100.0,
                       std::string(kJobCompletedMessage));
}

void send_job_failed(const BatchProgressContext& context, std::string message) {
  send_batch_job_event(context, model::BatchJobState::failed, kFailedStage, 0, 1, 0.0, std::move(message));
}

// The message is moved out of the record, so the caller must not read its text afterwards.
void forward_batch_extraction_progress(const BatchProgressContext& context, model::ProgressEvent&& event) {
  send_batch_job_event(context, model::BatchJobState::running, event.phase, event.completed, event.total,
                       event.percent, std::move(event.message));
}

void emit_batch_export_progress(const BatchProgressContext& context, std::uint64_t completed, std::uint64_t total,
                                const std::string& message) {
  // With 3 of 12 frames composed the event carries 25 %.
  send_batch_job_event(context, model::BatchJobState::running, kExportStage, completed, total,
                       export_::progress_percent(completed, total), message);
}

}  // namespace velloquin::batch
