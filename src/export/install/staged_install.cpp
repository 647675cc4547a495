/*
 * Resolves and checks every output before anything moves, then lets an InstallTransaction move
 * them, undoing its steps if the install fails and dropping the backups if it succeeds.
 * Responsibility for the staging folder passes from StagingFolder to the transaction between those
 * two phases.
 */
#include "export/install/staged_install.hpp"

#include "export/export_messages.hpp"
#include "export/install/install_transaction.hpp"
#include "export/install/target_exists.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

// Pass 1: nothing is touched yet. Answers the artifacts with their places.
Result<std::vector<InstallItem>> check_artifacts(const std::vector<StagedArtifact>& artifacts,
                                                 InstallFolders& folders, bool overwrite) {
  std::vector<InstallItem> items;
  items.reserve(artifacts.size());
  for (const StagedArtifact& artifact : artifacts) {
    auto staged = folders.place(artifact.staged);
    if (!staged || !staged->occupied()) {
      return fail(new_app_error(ErrorCode::export_failed, kStagedArtifactMissingMessage));
    }
    auto destination = folders.place(artifact.destination);
    // A destination whose folder could not be opened passes here with its error; install() answers
    // it before writing the journal.
    if (!overwrite && destination && destination->occupied())
      return fail(target_exists_error(artifact.destination));
    // Read before the item takes the place by move.
    const bool folder = staged->holds_folder();
    items.push_back(InstallItem{std::move(*staged), std::move(destination), folder});
  }
  return items;
}

}  // namespace

Status install_staged_outputs(std::vector<StagedArtifact> artifacts, const StagingDirectory& staging,
                              bool overwrite, const FileOps& ops) {
  StagingFolder owner(staging, ops);
  // Declared before the transaction so as to outlive it: a rollback in its destructor still
  // follows the places' folder pointers.
  InstallFolders folders(staging);
  auto items = check_artifacts(artifacts, folders, overwrite);
  if (!items) return fail(owner.fail(std::move(items.error())));
  InstallTransaction transaction(std::move(*items), staging, overwrite, ops);
  // Only once the transaction exists, as its rollback and clean-up both remove the staging folder.
  owner.release();
  if (auto installed = transaction.install(); !installed) {
    return fail(transaction.roll_back_after(std::move(installed.error())));
  }
  // An error here leaves the new outputs installed; only leftovers remain.
  return transaction.clean_up();
}

Status install_staged_outputs(std::vector<StagedArtifact> artifacts, const fs::path& staging, bool overwrite,
                              const FileOps& ops) {
  auto opened = open_staging_directory(staging);
  if (!opened) {
    return fail(remove_staging_after_failure(
        staging, new_app_error(ErrorCode::export_failed, kStagedArtifactMissingMessage), ops));
  }
  return install_staged_outputs(std::move(artifacts), *opened, overwrite, ops);
}

}  // namespace velloquin::export_
