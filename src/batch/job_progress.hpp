#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/batch_job_export.hpp"
#include "model/batch/batch_job_records.hpp"
#include "model/results/progress_event.hpp"

// The "velloquin://batch-progress" events of one batch job. Every send is best effort: a failed
// send never fails the job.
namespace velloquin::batch {

// The application handle and the identifiers every event of one job carries; built once when the
// job starts and handed to its extraction and its export.
using BatchJobProgressContext = export_::BatchProgressContext;

inline constexpr std::string_view kInspectStage = "inspect";
inline constexpr std::string_view kCompleteStage = "complete";
inline constexpr std::string_view kFailedStage = "failed";
inline constexpr std::string_view kInspectingMessage = "Inspecting source.";
inline constexpr std::string_view kJobCompletedMessage = "Job completed.";

// One event with the context's identifiers and the given values.
void send_batch_job_event(const BatchJobProgressContext& context, model::BatchJobState state,
                          std::string_view stage, std::uint64_t completed, std::uint64_t total,
                          double percent, std::string message);

// running, "inspect", 0 of 1, 0 %, "Inspecting source.".
void send_job_started(const BatchJobProgressContext& context);
// completed, "complete", 1 of 1, 100 %, "Job completed.".
void send_job_completed(const BatchJobProgressContext& context);
// failed, "failed", 0 of 1, 0 %, the job error's message.
void send_job_failed(const BatchJobProgressContext& context, std::string message);

// An extraction's progress record as the job's event: state running, the record's phase as the
// stage, its counts, percent and message; the record's own jobId is dropped.
void forward_batch_extraction_progress(const BatchJobProgressContext& context, model::ProgressEvent&& event);

}  // namespace velloquin::batch
