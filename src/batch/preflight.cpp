#include "batch/preflight.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/batch_validation.hpp"
#include "batch/job_snapshot_check.hpp"
#include "batch/output_plan.hpp"
#include "batch/preflight_issue.hpp"
#include "model/elapsed_ms.hpp"
#include "model/project/project_snapshot_json.hpp"
#include "platform/disk_space.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::batch {
namespace {

using model::BatchJobPreflight;
using model::BatchJobSnapshot;
using model::BatchPreflightIssue;
using Clock = std::chrono::steady_clock;

// The outcome of one distinct snapshot's check, shared by every job that saved it.
using SnapshotCheckMemo = std::unordered_map<std::string, Result<SnapshotCheck>>;

// The checks report their findings as values; nothing stops the others.
struct NoFailure {};

// The distinct snapshots of the batch, each checked once, before any output is planned.
// The checks only read, so those of different snapshots run side by side; what they find
// does not depend on their order. `keys` gets each job's key, `first` whether the job is the
// first with its snapshot.
SnapshotCheckMemo check_distinct_snapshots(const std::vector<BatchJobSnapshot>& jobs,
                                           platform::ParallelLimits limits, std::vector<std::string>& keys,
                                           std::vector<bool>& first) {
  SnapshotCheckMemo memo;
  std::vector<std::pair<const std::string*, const model::ProjectSnapshot*>> distinct;
  keys.reserve(jobs.size());
  first.reserve(jobs.size());
  for (const BatchJobSnapshot& job : jobs) {
    keys.push_back(model::project_snapshot_to_compact_json(job.snapshot));
    auto [at, inserted] = memo.try_emplace(keys.back(), SnapshotCheck{});
    if (inserted) distinct.emplace_back(&at->first, &job.snapshot);
    first.push_back(inserted);
  }
  // Each check writes its own slot; the runner has joined every worker before it returns.
  std::vector<std::optional<Result<SnapshotCheck>>> outcomes(distinct.size());
  const auto produce = [&](std::size_t i) -> std::expected<bool, NoFailure> {
    outcomes[i] = check_batch_job_snapshot(*distinct[i].second);
    return true;
  };
  const auto commit = [](std::size_t, bool) -> std::expected<void, NoFailure> { return {}; };
  (void)platform::run_in_order<bool, NoFailure>(distinct.size(), limits, produce, commit);
  for (std::size_t i = 0; i < distinct.size(); ++i) memo.at(*distinct[i].first) = std::move(*outcomes[i]);
  return memo;
}

bool has_error(const std::vector<BatchPreflightIssue>& issues) {
  for (const auto& issue : issues) {
    if (issue.severity == model::BatchIssueSeverity::error) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> measure_workspace_free_space() {
  auto root = workspace::workspace_root();
  if (!root) return std::nullopt;
  auto free = platform::available_disk_space(*root);
  if (!free) return std::nullopt;
  return *free;
}

model::BatchPreflightResult examine_batch_jobs(const model::BatchSnapshot& snapshot,
                                               std::optional<std::uint64_t> free_space,
                                               platform::ParallelLimits limits) {
  PlannedOutputKeys planned;
  OutputRootMemo roots;
  std::vector<std::string> keys;
  std::vector<bool> first;
  SnapshotCheckMemo checks = check_distinct_snapshots(snapshot.jobs, limits, keys, first);
  // Whether an earlier job's planning checked an output root, which creates folders.
  bool folders_made = false;

  model::BatchPreflightResult result;
  result.jobs.reserve(snapshot.jobs.size());
  for (std::size_t i = 0; i < snapshot.jobs.size(); ++i) {
    const BatchJobSnapshot& job = snapshot.jobs[i];
    BatchJobPreflight record;
    record.jobId = job.id;
    // One after another, a snapshot is checked when its first job comes, after the earlier
    // jobs' planning: checked again here where those folders could have changed the outcome.
    Result<SnapshotCheck>& check = checks.at(keys[i]);
    if (first[i] && folders_made && may_change_with_new_folders(check))
      check = check_batch_job_snapshot(job.snapshot);
    if (check) {
      record.expectedFrames = check->expected_frames;
      record.estimatedTemporaryBytes = check->estimated_temporary_bytes;
    } else {
      record.issues.push_back(issue_from_error(check.error()));
    }
    const auto& exports = job.snapshot.exportSettings;
    if (!exports.sequence && !exports.sheet) record.issues.push_back(error_issue(kNoExportFormatIssue));
    // Each job alone against the one figure: jobs run one after another.
    if (free_space && record.estimatedTemporaryBytes > *free_space) {
      record.issues.push_back(error_issue(kInsufficientTemporaryDiskIssue));
    }
    const std::size_t roots_checked = roots.size();
    record.outputPlan = plan_batch_job_output(job, snapshot.defaults, i + 1, planned, roots, record.issues);
    folders_made = folders_made || roots.size() != roots_checked;
    record.state = has_error(record.issues) ? model::BatchJobState::failed : model::BatchJobState::ready;
    for (const auto& issue : record.issues) {
      ++(issue.severity == model::BatchIssueSeverity::error ? result.blockingErrorCount
                                                            : result.warningCount);
    }
    result.jobs.push_back(std::move(record));
  }
  return result;
}

Result<model::BatchPreflightResult> preflight_batch_body(const model::BatchSnapshot& snapshot) {
  const Clock::time_point start = Clock::now();
  if (auto valid = validate_batch_snapshot(snapshot); !valid) return fail(std::move(valid.error()));
  model::BatchPreflightResult result = examine_batch_jobs(snapshot, measure_workspace_free_space());
  result.elapsedMs = model::whole_milliseconds(Clock::now() - start);
  return result;
}

}  // namespace velloquin::batch
