/*
 * Runs a batch as a gate followed by a loop. The body repeats the preflight on the snapshot and
 * refuses the run on blocking errors or unconfirmed warnings; only then does it build the run
 * context and hand snapshot and plans to the job loop. Jobs and plans are paired by index, so both
 * must keep the same order. The loop records job failures as results, and the states it leaves are
 * tallied afterwards.
 */
#include "batch/run_batch.hpp"

#include <chrono>
#include <stdexcept>

#include "batch/preflight.hpp"
#include "model/elapsed_ms.hpp"

namespace velloquin::batch {
namespace {

using Clock = std::chrono::steady_clock;

model::BatchJobRunResult without_running(const model::BatchJobSnapshot& job, model::BatchJobState state) {
  return model::BatchJobRunResult{.jobId = job.id, .state = state};
}

// Returns a reference into the preflight result, which must therefore outlive its use. The index
// is checked before the optional plan is touched: index 2 with two preflight jobs throws.
const model::BatchOutputPlan& plan_of(const model::BatchPreflightResult& preflight, std::size_t index) {
  if (index >= preflight.jobs.size() || !preflight.jobs[index].outputPlan) {
    throw std::logic_error("a batch job that passed the preflight has no output plan");
  }
  return *preflight.jobs[index].outputPlan;
}

// Adds to the counters already in the result, so it must run once, after the jobs are filled in.
// States completed, failed, skipped, skipped add 1, 1 and 2; any state without its own case also
// counts as skipped.
void count(model::BatchRunResult& result) {
  for (const model::BatchJobRunResult& job : result.jobs) {
    switch (job.state) {
      case model::BatchJobState::completed:
        ++result.completed;
        break;
      case model::BatchJobState::failed:
        ++result.failed;
        break;
      case model::BatchJobState::cancelled:
        ++result.cancelled;
        break;
      default:
        ++result.skipped;
        break;
    }
  }
}

}  // namespace

std::vector<model::BatchJobRunResult> run_batch_jobs(const model::BatchSnapshot& snapshot,
                                                     const model::BatchPreflightResult& preflight,
                                                     const BatchRunContext& run,
                                                     const BatchJobEnvironment& environment) {
  const bool stop_on_failure = snapshot.defaults.failurePolicy == model::FailurePolicy::stop;
  // Under the stop policy, if the first of three jobs fails, the other two are recorded as skipped
  // unless the flag is set by then.
  bool stopped = false;
  std::vector<model::BatchJobRunResult> results;
  results.reserve(snapshot.jobs.size());
  for (std::size_t i = 0; i < snapshot.jobs.size(); ++i) {
    const model::BatchJobSnapshot& job = snapshot.jobs[i];
    // The lookup precedes the cancel check, so a missing plan throws even for a job that would not
    // have run.
    const model::BatchOutputPlan& plan = plan_of(preflight, i);
    if (run.cancel.is_cancelled()) {
      results.push_back(without_running(job, model::BatchJobState::cancelled));
      continue;
    }
    if (stopped || plan.skip) {
      results.push_back(without_running(job, model::BatchJobState::skipped));
      continue;
    }
    auto outcome = execute_batch_job(run, i, job, plan, environment);
    if (outcome) {
      results.push_back(
          {.jobId = job.id, .state = model::BatchJobState::completed, .output = std::move(*outcome)});
    } else if (outcome.error().code == ErrorCode::cancelled) {
      run.cancel.cancel();
      results.push_back({.jobId = job.id,
                         .state = model::BatchJobState::cancelled,
                         .error = model::BatchJobError::of(outcome.error())});
    } else {
      results.push_back({.jobId = job.id,
                         .state = model::BatchJobState::failed,
                         .error = model::BatchJobError::of(outcome.error())});
      // Reached only while stopped is still false, so this assignment cannot undo an earlier stop.
      stopped = stop_on_failure;
    }
  }
  return results;
}

Result<model::BatchRunResult> run_batch_body(BatchRunInput input, const BatchJobEnvironment& environment) {
  // The steady clock is monotonic, so a change of system time during a long run cannot distort the
  // elapsed time.
  const Clock::time_point start = Clock::now();
  auto preflight = preflight_batch_body(input.snapshot);
  if (!preflight) return fail(std::move(preflight.error()));
  // Errors are tested before warnings, so confirming warnings cannot let a batch with one error
  // and one warning through.
  if (preflight->blockingErrorCount != 0) {
    return fail(error::new_app_error(ErrorCode::batch_preflight_failed, kPreflightBlockedMessage));
  }
  if (preflight->warningCount != 0 && !input.confirmWarnings) {
    return fail(error::new_app_error(ErrorCode::batch_warnings_unconfirmed, kWarningsUnconfirmedMessage));
  }

  // runId is not moved here because the result still takes it below; the snapshot stays in input
  // for the job loop.
  const BatchRunContext run{
      .app = std::move(input.app),
      .runId = input.runId,
      .totalJobs = input.snapshot.jobs.size(),
      .cancel = std::move(input.cancel),
      .completedOutputs = std::move(input.completedOutputs),
  };
  model::BatchRunResult result;
  result.runId = std::move(input.runId);
  result.jobs = run_batch_jobs(input.snapshot, *preflight, run, environment);
  count(result);
  result.elapsedMs = model::whole_milliseconds(Clock::now() - start);
  return result;
}

}  // namespace velloquin::batch
