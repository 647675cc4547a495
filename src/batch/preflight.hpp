#pragma once

#include <cstdint>
#include <optional>

#include "error/app_error.hpp"
#include "model/batch/batch_results.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "platform/threads/ordered_parallel.hpp"

namespace velloquin::batch {

// The bytes available to this user on the volume of the managed workspace root, or
// nothing when the root or its free space cannot be found.
std::optional<std::uint64_t> measure_workspace_free_space();

// Examines the jobs of a valid batch in order against the given free space (none: not
// known, so no job is judged by it); elapsedMs is left 0. The checks of distinct
// snapshots run on `limits.workers` threads before the outputs are planned; a check whose
// outcome the folders made by earlier jobs' planning could change is made again when its
// first job comes, so what is found is what one check after another would find.
model::BatchPreflightResult examine_batch_jobs(const model::BatchSnapshot& snapshot,
                                               std::optional<std::uint64_t> free_space,
                                               platform::ParallelLimits limits = {});

// Examines every job of a batch without exporting anything. Only a batch that fails
// validate_batch_snapshot is refused; every other problem is an issue of its job, and
// later jobs are still examined. Jobs with equal snapshots share one check. Output
// roots are created and probed, and the outputs are planned strictly in job order, so
// that each job sees what exists and what earlier jobs planned. A job is failed when
// one of its issues is an error, ready otherwise; the counts are of issues, not jobs.
Result<model::BatchPreflightResult> preflight_batch_body(const model::BatchSnapshot& snapshot);

}  // namespace velloquin::batch
