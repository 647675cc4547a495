#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/execute_batch_job.hpp"
#include "error/app_error.hpp"
#include "framework/core/app_handle.hpp"
#include "model/batch/batch_results.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "state/cancel_flag.hpp"
#include "state/completed_batch_outputs.hpp"

namespace velloquin::batch {

inline constexpr std::string_view kPreflightBlockedMessage =
    "Batch execution is blocked by preflight errors.";
inline constexpr std::string_view kWarningsUnconfirmedMessage =
    "Confirm the preflight warnings before running the batch.";

// The jobs of a batch whose preflight let it run, one after another in their order: a job is
// cancelled without running once the flag is set, skipped once a failure stopped the run under the
// "stop" policy or when its plan says skip, and otherwise executed. A job that ends cancelled sets
// the flag, so every later job stands cancelled too; cancellation wins over skipping. One result
// per job, in job order; a job's error keeps its code and message only.
//
// The preflight gives every job of a batch without blocking errors a plan; a job without one is a
// broken invariant and throws std::logic_error, which the command answers as internal.
std::vector<model::BatchJobRunResult> run_batch_jobs(const model::BatchSnapshot& snapshot,
                                                     const model::BatchPreflightResult& preflight,
                                                     const BatchRunContext& run,
                                                     const BatchJobEnvironment& environment = {});

// What the run_batch wrapper moves into its body.
struct BatchRunInput {
  framework::AppHandle app;
  std::string runId;
  model::BatchSnapshot snapshot;
  bool confirmWarnings = false;
  state::CancelFlag cancel;
  std::shared_ptr<state::CompletedBatchOutputs> completedOutputs;
};

// The body of run_batch: the preflight again (its error answered unchanged), refused with
// batch_preflight_failed while it finds a blocking error and with batch_warnings_unconfirmed
// while it finds unconfirmed warnings, else the jobs; answers every job's result, the counts per
// state and the whole time since the body started, the preflight's included. A job that fails
// never fails the command.
Result<model::BatchRunResult> run_batch_body(BatchRunInput input,
                                             const BatchJobEnvironment& environment = {});

}  // namespace velloquin::batch
