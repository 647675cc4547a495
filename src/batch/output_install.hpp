#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "export/memory/accounting.hpp"
#include "export/install/file_ops.hpp"
#include "model/batch/batch_job_records.hpp"
#include "model/results/export_result.hpp"
#include "state/completed_batch_outputs.hpp"

// The second install of a batch job: its outputs, exported and installed inside its own workspace,
// are copied into a staging folder beside the planned outputs and installed over them with backups
// and rollback, so that what the plan replaces is never lost.
namespace velloquin::batch {

inline constexpr std::string_view kArtifactCopyPrefix = "artifact-";
inline constexpr std::string_view kBatchStagingOverflowMessage =
    "Batch transaction staging-space accounting overflowed.";
inline constexpr std::string_view kStagedBatchArtifactMissingMessage = "A staged batch artifact is missing.";
inline constexpr std::string_view kPlannedOutputChangedMessage = "A planned output changed after preflight.";

// One staged output and the planned path it is installed at.
struct InstallPair {
  std::filesystem::path staged;
  std::filesystem::path destination;

  friend bool operator==(const InstallPair&, const InstallPair&) = default;
};

// The candidates in their fixed order (sprite sheet, frames folder, metadata), each absent or a
// pair; answers the present ones in that order.
std::vector<InstallPair> collect_install_pairs(const std::optional<InstallPair>& sheet,
                                               const std::optional<InstallPair>& frames,
                                               const std::optional<InstallPair>& metadata);

// export_failed "Batch transaction staging-space accounting overflowed.", no detail.
AppError staging_space_overflow_error();

// Installs a job's staged outputs (`staged`, whose paths lie in its workspace) at the places its
// plan names, in this order: the pairs; the bytes they hold (a failure of the measurement as it
// comes, an overflowing sum as staging_space_overflow_error); the destination folder's free space
// against that sum; a staging folder ".velloquin-stage-<uuid>" inside the destination folder; each
// pair's copy "artifact-<n>" in it, files flushed to disk (a staged output that vanished:
// export_failed "A staged batch artifact is missing."; a failed copy through filesystem_error; both
// remove the staging folder first); then the install with backups, overwriting only when the plan
// says replace. A destination that appeared since the preflight is batch_output_collision "A planned
// output changed after preflight."; other install failures come as the install reports them.
// Nothing in the destination folder but the staging folder is touched before the install begins,
// and the staging folder is gone on every way out unless its own removal fails (then reported).
// Answers the plan's paths with the staged layout and frame count.
Result<model::ExportResult> install_batch_job_outputs(
    const model::ExportResult& staged, const model::BatchOutputPlan& plan,
    const export_::FileOps& ops = export_::default_file_ops(),
    const export_::FreeSpaceQuery& free_space = export_::default_free_space_query());

// Records the canonical destination folder of a completed job for open_batch_output. Best effort:
// a folder that cannot be canonicalised, or a poisoned list, is simply not recorded.
void record_completed_batch_output(state::CompletedBatchOutputs& outputs, std::string_view destination_path);

}  // namespace velloquin::batch
