#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "export/export_pipeline.hpp"
#include "framework/core/app_handle.hpp"
#include "model/batch/batch_job_records.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "model/results/export_result.hpp"
#include "state/cancel_flag.hpp"
#include "state/completed_batch_outputs.hpp"

namespace velloquin::batch {

inline constexpr std::string_view kBatchCancelledMessage = "Batch execution was cancelled.";
inline constexpr std::string_view kWorkspaceLeftAfterSuccessMessage =
    "The batch output completed but its managed workspace could not be removed.";
inline constexpr std::string_view kWorkspaceLeftAfterFailureMessage =
    "The batch job failed and its managed workspace could not be removed.";

// What one run hands to each of its jobs, owned by the run.
struct BatchRunContext {
  framework::AppHandle app;
  std::string runId;
  std::uint64_t totalJobs = 0;
  // Set by cancel_job, or by the run once a job ended cancelled.
  state::CancelFlag cancel;
  std::shared_ptr<state::CompletedBatchOutputs> completedOutputs;
};

// What a job takes from its surroundings; tests and benchmarks replace parts.
struct BatchJobEnvironment {
  // The free-space query, file operations and per-frame limits of both installs: the export's own
  // inside the workspace, and the one into the planned folder.
  export_::ExportEnvironment export_environment{};
  std::function<Status(const std::filesystem::path& workspace)> remove_workspace;
};

// One job of a run, from its saved snapshot alone, in its own managed workspace: import the
// sources afresh (a video is inspected again), extract a video's frames with the very command line
// of extract_frames, pick the saved selection, export into the workspace's "batch-staging" folder
// with the export of export_frames, install those outputs at the plan's paths, remove the
// workspace, and on success record the destination folder for open_batch_output.
//
// The run's cancel flag is read before the import, by the import and the extraction, before the
// export, by the export, and once after it; once the install into the plan's folder has begun the
// job runs to its end. The workspace is removed on every way out, an escaping exception included;
// a removal that fails turns the job's outcome into transaction_cleanup_failed (after a success the
// outputs stay installed but unrecorded). Events: "inspect" first; the extraction's progress and
// "Extracted {} frames." for a video; one per composed frame; then "complete", or "failed" with the
// error's message, or nothing when the job ends cancelled.
Result<model::ExportResult> execute_batch_job(const BatchRunContext& run, std::uint64_t job_index,
                                              const model::BatchJobSnapshot& job,
                                              const model::BatchOutputPlan& plan,
                                              const BatchJobEnvironment& environment = {});

}  // namespace velloquin::batch
