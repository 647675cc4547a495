#pragma once

#include <filesystem>
#include <vector>

#include "error/app_error.hpp"
#include "export/install/file_ops.hpp"
#include "export/install/staging.hpp"

namespace velloquin::export_ {

// One output of an install: where it lies now, inside the staging folder (a file or a folder),
// and the final path it must end up at.
struct StagedArtifact {
  std::filesystem::path staged;
  std::filesystem::path destination;
};

// Moves the staged outputs over their destinations as one transaction, in list order, every step
// taken relative to the staging folder's descriptors:
//
// 1. check: every staged output must exist (export_failed "A staged export artifact is
//    missing."), and without `overwrite` no destination may (conflict "<destination> already
//    exists. Confirm overwrite to continue."); either goes through remove_staging_after_failure
//    and nothing in the destination has been touched;
// 2. journal: before anything moves, the install's journal is complete and on the disk in the staging
//    folder (install_journal.hpp): each output's names, its backup ".velloquin-backup-<U>-<k>.bak" (U
//    one random UUID per call, k the artifact's position), whether its destination existed, and which
//    file each is;
// 3. install, in list order: a staged output whose destination exists is moved beside it under a
//    temporary name, the two trade places in one step (RENAME_EXCHANGE), so that the destination's name
//    holds the complete old output or the complete new one at every instant, and the old output then
//    moves to its backup name, all within the destination's folder; a staged output whose destination
//    does not exist is renamed there, never over anything (RENAME_NOREPLACE: without `overwrite`, a file
//    that appeared since the check is the conflict above, a folder the failure below). Then the
//    destinations' folders are flushed and the journal's commit record is written and flushed;
// 4. clean up: the backups, in the order they were made, then the staging folder, are removed;
//    what cannot be is reported as transaction_cleanup_failed "The export was installed, but
//    transaction cleanup was incomplete." with the issues "<path>: <error>" joined by "; ", the
//    new outputs staying.
//
// Where the file system cannot exchange, step 3 is two passes instead: every existing destination
// renamed to its backup, then every staged output renamed onto its destination (a file replacing
// a file only with `overwrite`).
//
// A failure in step 2 or 3 is export_failed "The complete export could not be installed." (the
// failure's text as detail) after a rollback that undoes each step, last first (an exchanged
// output is exchanged back, a renamed one moved back or removed, a backup renamed back), removes the
// journal once every old output is back, then removes the staging folder. A rollback step that fails
// makes it rollback_failed "The export failed and Velloquin could not fully restore the previous
// output." with "original_code=<CodeName>; original=<message>; recovery=<issues>".
//
// Killed at any point, the install leaves each destination holding its complete old or new output (the
// exchange way), and a journal by which the next install into the folder puts the set back to all old,
// or, once committed, drops its backups (leftover_recovery.hpp). What an install answered for itself
// (a rollback or a cleanup left incomplete) keeps its names: no later install acts on those backups.
//
// Existence is always tested without following links, and nothing removed is followed into: a
// dangling link counts as an existing destination, and a destination that is a link to a folder
// is backed up and removed as the link, never emptied. Should an exception escape (nothing but
// memory exhaustion can throw here), the rollback and the staging removal still run.
Status install_staged_outputs(std::vector<StagedArtifact> artifacts, const StagingDirectory& staging,
                              bool overwrite, const FileOps& ops = default_file_ops());
// The same over a staging folder named by its path, opened here.
Status install_staged_outputs(std::vector<StagedArtifact> artifacts, const std::filesystem::path& staging,
                              bool overwrite, const FileOps& ops = default_file_ops());

}  // namespace velloquin::export_
