/*
 * Brings a job's staged outputs to the plan's paths by way of a staging folder inside the
 * destination. install_batch_job_outputs pairs staged with planned paths, recovers leftovers,
 * checks the free space, copies the pairs into staging and hands the copies to
 * install_staged_outputs. Until that handover the local StagingFolder answers for the staging
 * folder; afterwards the install does. A result with the plan's paths is built only once the
 * install has succeeded.
 */
#include "batch/output_install.hpp"

#include <string>

#include "export/copy_tree.hpp"
#include "export/export_messages.hpp"
#include "export/install/leftover_recovery.hpp"
#include "export/install/staged_install.hpp"
#include "export/install/staging.hpp"
#include "limits/checked_arithmetic.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_metadata.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;

// An output takes part only when it was both staged and planned; if either path is absent there is
// no pair.
std::optional<InstallPair> pair_of(const std::optional<std::string>& staged,
                                   const std::optional<std::string>& planned) {
  if (!staged || !planned) return std::nullopt;
  return InstallPair{fs::path(*staged), fs::path(*planned)};
}

// The checked addition turns an overflowing sum into an error; a wrapped total would be small and
// could pass the free-space check. An empty list gives 0.
Result<std::uint64_t> staged_bytes(const std::vector<InstallPair>& pairs) {
  std::uint64_t total = 0;
  for (const InstallPair& pair : pairs) {
    auto bytes = export_::account_staging_space(pair.staged);
    if (!bytes) return fail(std::move(bytes.error()));
    auto sum = limits::checked_add(total, *bytes);
    if (!sum) return fail(staging_space_overflow_error());
    total = *sum;
  }
  return total;
}

// The copies "artifact-0", "artifact-1", ... of the pairs inside the staging folder.
Result<std::vector<export_::StagedArtifact>> copy_into_staging(const std::vector<InstallPair>& pairs,
                                                               const export_::StagingDirectory& staging) {
  std::vector<export_::StagedArtifact> artifacts;
  artifacts.reserve(pairs.size());
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    // Testing for the staged item first gives a missing one its own message instead of whatever
    // the copy would report.
    if (!platform::file_status(pairs[n].staged, platform::Links::follow)) {
      return fail(error::new_app_error(ErrorCode::export_failed, kStagedBatchArtifactMissingMessage));
    }
    // The number is the pair's position in the list, so two copies cannot share a name. With a
    // sheet and metadata but no frames, the sheet gets 0 and the metadata 1.
    const std::string copy = std::string(kArtifactCopyPrefix) + std::to_string(n);
    // The export flushed everything it staged, and only the workspace removal touches it again, so
    // the copy may share its files instead of writing them a second time.
    if (auto copied = export_::share_tree_synced(pairs[n].staged, staging.folder, copy); !copied) {
      return fail(std::move(copied.error()));
    }
    artifacts.push_back(export_::StagedArtifact{staging.path / copy, pairs[n].destination});
  }
  return artifacts;
}

}  // namespace

// Keeps the fixed order sheet, frames, metadata and skips what is absent, so the positions close
// up. The loop runs over pointers, which avoids copying the optionals into the list.
std::vector<InstallPair> collect_install_pairs(const std::optional<InstallPair>& sheet,
                                               const std::optional<InstallPair>& frames,
                                               const std::optional<InstallPair>& metadata) {
  std::vector<InstallPair> pairs;
  for (const auto* candidate : {&sheet, &frames, &metadata}) {
    if (candidate->has_value()) pairs.push_back(**candidate);
  }
  return pairs;
}

AppError staging_space_overflow_error() {
  return error::new_app_error(ErrorCode::export_failed, kBatchStagingOverflowMessage);
}

Result<model::ExportResult> install_batch_job_outputs(const model::ExportResult& staged,
                                                      const model::BatchOutputPlan& plan,
                                                      const export_::FileOps& ops,
                                                      const export_::FreeSpaceQuery& free_space) {
  const fs::path destination(plan.destinationPath);
  // The metadata pair is passed unconditionally, so the list holds at least one pair even when
  // neither sheet nor frames take part.
  const std::vector<InstallPair> pairs = collect_install_pairs(
      pair_of(staged.sheetPath, plan.sheetPath), pair_of(staged.framesDirectory, plan.framesDirectory),
      InstallPair{fs::path(staged.metadataPath), fs::path(plan.metadataPath)});

  // What a killed install left in the folder is put right before anything of this one is checked there.
  if (auto leftovers = platform::DirectoryHandle::open(destination))
    export_::recover_install_leftovers(*leftovers);

  // The sizes are taken from the staged originals before a staging folder exists, so a lack of
  // space returns with nothing to clean up in the destination.
  auto bytes = staged_bytes(pairs);
  if (!bytes) return fail(std::move(bytes.error()));
  if (auto room = export_::check_free_space(destination, *bytes, free_space); !room) {
    return fail(std::move(room.error()));
  }

  // The handle used for the recovery ended with its if statement, so the folder is opened again. A
  // failed opening merely skips the recovery above, but here it ends the install.
  auto folder = platform::DirectoryHandle::open(destination);
  if (!folder) {
    return fail(error::app_error_with_detail_string(ErrorCode::export_failed, export_::kStagingCreateMessage,
                                             folder.error().display()));
  }
  auto created = export_::create_staging_directory(*folder);
  if (!created) return fail(std::move(created.error()));
  const export_::StagingDirectory& staging_directory = *created;
  // This guard must exist before the first copy is made: a copy failure goes through staging.fail,
  // which takes the error and gives back the one to report.
  export_::StagingFolder staging(staging_directory, ops);

  auto artifacts = copy_into_staging(pairs, staging_directory);
  if (!artifacts) return fail(staging.fail(std::move(artifacts.error())));

  // From here on the install owns the staging folder and removes it on every outcome.
  staging.release();
  if (auto installed = export_::install_staged_outputs(std::move(*artifacts), staging_directory, plan.replace, ops);
      !installed) {
    // A conflict at this point means a planned path no longer matches what the plan assumed, so it
    // is reported as a batch collision; other errors pass through unchanged.
    if (installed.error().code == ErrorCode::conflict) {
      return fail(error::new_app_error(ErrorCode::batch_output_collision, kPlannedOutputChangedMessage));
    }
    return fail(std::move(installed.error()));
  }

  // The paths come from the plan because the staged ones lie in the workspace, which is removed
  // after the job. Layout and frame count do not depend on the location and are taken over from
  // the staged result.
  return model::ExportResult{
      .sheetPath = plan.sheetPath,
      .framesDirectory = plan.framesDirectory,
      .metadataPath = plan.metadataPath,
      .layout = staged.layout,
      .frameCount = staged.frameCount,
  };
}

// Kept apart from the install so that the caller can record the folder only after the workspace
// has been removed too. Recording is what lets open_batch_output_body accept the folder.
void record_completed_batch_output(state::CompletedBatchOutputs& outputs, std::string_view destination_path) {
  outputs.record(fs::path(std::string(destination_path)));
}

}  // namespace velloquin::batch
