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

// The body of export_frames: run_export with the job's cancel flag, reporting each composed frame with
// emit_export_progress under the request's jobId. Runs to its end on the calling thread (its per-frame
// work spreads over the cores from there).
Result<model::ExportResult> export_frames_body(model::ExportRequest request, framework::AppHandle app,
                                               state::CancelFlag cancel,
                                               const ExportEnvironment& environment = {});

// Sends "velloquin://progress" with phase "export" and percent = completed ÷ total × 100 (0 when total is
// 0) to every listener; a failed send is ignored.
void emit_export_progress(const framework::AppHandle& app, const std::string& job_id, std::uint64_t completed,
                          std::uint64_t total, const std::string& message);

}  // namespace velloquin::export_
