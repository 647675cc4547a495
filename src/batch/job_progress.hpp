#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/app_handle.hpp"
#include "model/batch/batch_job_records.hpp"
#include "model/results/progress_event.hpp"

// The "velloquin://batch-progress" events of one batch job. Every send is best effort: a failed
// send never fails the job.
namespace velloquin::batch {

// The application handle and the identifiers every event of one job carries; built once when the
// job starts and handed to its extraction and its export.
struct BatchProgressContext {
  framework::AppHandle app;
  std::string runId;
  std::string jobId;
  std::uint64_t jobIndex = 0;
  std::uint64_t totalJobs = 0;
};

inline constexpr std::string_view kInspectStage = "inspect";
inline constexpr std::string_view kExportStage = "export";
inline constexpr std::string_view kCompleteStage = "complete";
inline constexpr std::string_view kFailedStage = "failed";
inline constexpr std::string_view kInspectingMessage = "Inspecting source.";
inline constexpr std::string_view kJobCompletedMessage = "Job completed.";

// One event with the context's identifiers and the given values.
void send_batch_job_event(const BatchProgressContext& context, model::BatchJobState state,
                          std::string_view stage, std::uint64_t completed, std::uint64_t total,
                          double percent, std::string message);

// running, "inspect", 0 of 1, 0 %, "Inspecting source.".
void send_job_started(const BatchProgressContext& context);
// completed, "complete", 1 of 1, 100 %, "Job completed.".
void send_job_completed(const BatchProgressContext& context);
// failed, "failed", 0 of 1, 0 %, the job error's message.
void send_job_failed(const BatchProgressContext& context, std::string message);

// An extraction's progress record as the job's event: state running, the record's phase as the
// stage, its counts, percent and message; the record's own jobId is dropped.
void forward_batch_extraction_progress(const BatchProgressContext& context, model::ProgressEvent&& event);

// The export's report of one composed frame as the job's event: state running, stage "export" and
// percent = completed ÷ total × 100 (0 when total is 0); the export request's own jobId does not appear.
void emit_batch_export_progress(const BatchProgressContext& context, std::uint64_t completed, std::uint64_t total,
                                const std::string& message);

}  // namespace velloquin::batch
