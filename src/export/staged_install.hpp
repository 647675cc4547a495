#pragma once

#include <filesystem>
#include <vector>

#include "error/app_error.hpp"
#include "export/file_ops.hpp"

namespace velloquin::export_ {

// One output of an install: where it lies now, inside the staging folder (a file or a folder),
// and the final path it must end up at.
struct StagedArtifact {
  std::filesystem::path staged;
  std::filesystem::path destination;
};

// Moves the staged outputs over their destinations as one transaction, in four passes over the
// list, in list order:
//
// 1. check: every staged output must exist (export_failed "A staged export artifact is
//    missing."), and without `overwrite` no destination may (conflict "<destination> already
//    exists. Confirm overwrite to continue."); either goes through remove_staging_after_failure
//    and nothing in the destination has been touched;
// 2. back up: each destination that exists is renamed, in its own folder, to
//    ".velloquin-backup-<U>-<k>.bak" (U one random UUID per call, k the artifact's position);
// 3. install: each staged output is renamed onto its destination (a folder only where nothing
//    is, a file replacing a file), then the destinations' folders are flushed;
// 4. clean up: the backups, then the staging folder, are removed; what cannot be is reported as
//    transaction_cleanup_failed "The export was installed, but transaction cleanup was
//    incomplete." with the issues "<path>: <error>" joined by "; ", the new outputs staying.
//
// A failure in pass 2 or 3 is export_failed "The complete export could not be installed." (the
// failure's text as detail) after a rollback: installed destinations removed and backups renamed
// back, each last first, then the staging folder removed. A rollback step that fails makes it
// rollback_failed "The export failed and Velloquin could not fully restore the previous output."
// with "original_code=ExportFailed; original=<message>; recovery=<issues>".
//
// Existence is always tested without following links, and nothing removed is followed into: a
// dangling link counts as an existing destination, and a destination that is a link to a folder
// is backed up and removed as the link, never emptied. Should an exception escape (nothing but
// memory exhaustion can throw here), the rollback and the staging removal still run.
Status install_staged_outputs(std::vector<StagedArtifact> artifacts, const std::filesystem::path& staging,
                              bool overwrite, const FileOps& ops = default_file_ops());

// "<name> already exists. Confirm overwrite to continue.", no detail.
AppError target_exists_error(const std::filesystem::path& target);

}  // namespace velloquin::export_
