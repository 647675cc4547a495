#include "export/leftover_recovery.hpp"

#include <string>

#include "export/export_messages.hpp"
#include "export/install_journal.hpp"
#include "export/staging_owner.hpp"
#include "platform/remove_tree.hpp"
#include "platform/rename_path.hpp"

namespace velloquin::export_ {
namespace {

bool missing(const platform::IoResult<platform::FileStatus>& status) {
  return !status && status.error().kind == error::IoErrorKind::not_found;
}

// Restores or drops one backup of an ended install; whether it is dealt with.
bool settle_backup(const platform::DirectoryHandle& folder, const JournalEntry& entry) {
  if (missing(folder.status(entry.backup))) return true;
  const auto destination = folder.status(entry.destination);
  if (missing(destination)) {
    // A file that appears at the destination meanwhile wins; the backup then goes below.
    if (platform::rename_at(folder, entry.backup, folder, entry.destination, platform::RenameTarget::must_not_exist)) {
      return true;
    }
    if (missing(folder.status(entry.destination))) return missing(folder.status(entry.backup));
  } else if (!destination) {
    return false;
  }
  return platform::remove_tree_at(folder, entry.backup).has_value() || missing(folder.status(entry.backup));
}

void settle_staging_folder(const platform::DirectoryHandle& folder, const std::string& name) {
  bool settled = true;
  {
    auto staging = folder.open_directory(name);
    // A file or a link of that name is nobody's staging folder.
    if (!staging || !staging_owner_gone(*staging)) return;
    for (const JournalEntry& entry : read_install_journal(*staging)) {
      if (!settle_backup(folder, entry)) settled = false;
    }
  }
  if (settled) (void)platform::remove_tree_at(folder, name);
}

}  // namespace

void recover_install_leftovers(const platform::DirectoryHandle& folder) {
  auto names = folder.list();
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.starts_with(kStagingFolderPrefix)) settle_staging_folder(folder, name);
  }
}

}  // namespace velloquin::export_
