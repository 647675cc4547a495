#pragma once

#include <cstdint>
#include <string>

#include "error/app_error.hpp"
#include "export/export_pipeline.hpp"
#include "framework/core/app_handle.hpp"
#include "model/requests/export_request.hpp"
#include "model/results/export_result.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::export_ {

// What the batch runner hands to the export of one job, copied into each of its progress events.
struct BatchProgressContext {
  framework::AppHandle app;
  std::string runId;
  std::string jobId;
  std::uint64_t jobIndex = 0;
  std::uint64_t totalJobs = 0;
};

// The export of one batch job: exactly run_export, the same checks, names, staging, per-frame work,
// metadata, install and errors, watching the run's cancel flag and reporting each composed frame with
// emit_batch_export_progress. The runner points `destinationPath` at the job workspace's fresh
// "batch-staging" folder, so nothing is found there and the install makes no backup.
Result<model::ExportResult> export_batch_job(const model::ExportRequest& request, const state::CancelFlag& cancel,
                                             BatchProgressContext context,
                                             const ExportEnvironment& environment = {});

// Sends "velloquin://batch-progress" with the context's identifiers, state running, stage "export" and
// percent = completed ÷ total × 100 (0 when total is 0); the request's own jobId does not appear. A failed
// send is ignored.
void emit_batch_export_progress(const BatchProgressContext& context, std::uint64_t completed, std::uint64_t total,
                                const std::string& message);

}  // namespace velloquin::export_
