#include "export/install/leftover_recovery.hpp"

#include <string>

#include "export/export_messages.hpp"
#include "export/install/file_ops.hpp"
#include "export/install/install_journal.hpp"
#include "export/install/install_steps.hpp"
#include "export/install/staging_owner.hpp"
#include "platform/remove_tree.hpp"

namespace velloquin::export_ {
namespace {

// A dead install's own rollback, from the disk: whether every output is back as it was.
bool roll_back(const platform::DirectoryHandle& folder, const platform::DirectoryHandle& staging,
               const InstallJournal& journal, const FileOps& ops) {
  bool settled = true;
  for (auto it = journal.artifacts.rbegin(); it != journal.artifacts.rend(); ++it) {
    const auto stage = stage_on_disk(*it, folder);
    if (!stage) {
      settled = false;
      continue;
    }
    const ArtifactPlaces at{&staging, it->staged, &folder, it->incoming, it->destination, it->backup};
    InstallIssues issues;
    undo_stage(*stage, at, ops, issues);
    if (!issues.empty()) settled = false;
  }
  // Only once every output is back may the journal go: a kill in between leaves it for the next try.
  if (settled) settled = ops.remove(staging, kInstallJournalFileName).has_value();
  return settled;
}

// A committed install's backups: whether they are all gone.
bool drop_backups(const platform::DirectoryHandle& folder, const InstallJournal& journal,
                  const FileOps& ops) {
  bool settled = true;
  for (const JournalArtifact& artifact : journal.artifacts) {
    if (!ops.remove(folder, artifact.backup)) settled = false;
  }
  return settled;
}

void settle_staging_folder(const platform::DirectoryHandle& folder, const std::string& name,
                           const FileOps& ops) {
  // An empty one is nobody's: no maker of this process is between making and marking it meanwhile,
  // and one of another process fails to mark it and tries anew.
  {
    const auto births = exclude_staging_births();
    if (platform::remove_empty_directory_at(folder, name)) return;
  }
  auto staging = folder.open_directory(name);
  // A file or a link of that name is nobody's staging folder.
  if (!staging) return;
  // Held to the end, so that no other install acts on the folder meanwhile.
  const auto claim = claim_abandoned_staging(*staging);
  if (!claim) return;
  const JournalReading reading = read_install_journal(*staging);
  bool settled = false;
  switch (reading.state) {
    case JournalReading::State::absent:
      settled = true;
      break;
    case JournalReading::State::unreadable:
      return;
    case JournalReading::State::read:
      if (reading.journal.ended) {
        settled = true;
      } else if (reading.journal.committed) {
        settled = drop_backups(folder, reading.journal, ops);
      } else {
        settled = roll_back(folder, *staging, reading.journal, ops);
      }
      break;
  }
  if (settled) (void)ops.remove_staging(folder, name);
}

}  // namespace

void recover_install_leftovers(const platform::DirectoryHandle& folder, const FileOps& ops) {
  auto names = folder.list();
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with(kStagingFolderPrefix)) settle_staging_folder(folder, name, ops);
  }
}

}  // namespace velloquin::export_
