#include "export/install/install_transaction.hpp"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "export/export_messages.hpp"
#include "export/install/install_journal.hpp"
#include "export/install/target_exists.hpp"
#include "platform/uuid.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using platform::RenameTarget;

std::unexpected<AppError> install_failed(std::string text) {
  return std::unexpected(
      app_error_with_detail_string(ErrorCode::export_failed, kInstallFailedMessage, std::move(text)));
}

std::unexpected<AppError> install_failed(const error::IoError& failure) {
  return install_failed(failure.display());
}

bool is(const error::IoError& failure, int code) {
  return failure.os_code == code;
}

// A folder is moved only where nothing is: rename(2) would silently swallow an empty folder that
// appeared at the target in the meantime.
RenameTarget target_rule(bool folder) {
  return folder ? RenameTarget::must_not_exist : RenameTarget::replace_file;
}

FileIdentity identity_of(const platform::FileStatus& status) {
  return {status.device, status.inode};
}

}  // namespace

InstallTransaction::InstallTransaction(std::vector<InstallItem> items, const StagingDirectory& staging,
                                       bool overwrite, const FileOps& ops)
    : items_(std::move(items)), staging_(staging), ops_(ops), overwrite_(overwrite) {
  // Two passes record two steps for an artifact; the exchange way advances one.
  done_.reserve(2 * items_.size());
  backups_.reserve(items_.size());
  journal_entry_.resize(items_.size());
}

InstallTransaction::~InstallTransaction() {
  if (!open_) return;
  try {
    InstallIssues ignored;
    roll_back(ignored);
  } catch (...) {
    // A destructor cannot report; the backups keep their names beside the destinations, and the journal
    // lets the next install into the folder finish the rollback.
  }
}

void InstallTransaction::record(Stage stage, std::size_t item) {
  done_.push_back(Done{stage, item});
}

Place InstallTransaction::backup_of(std::size_t k) const {
  const Place& destination = *items_[k].destination;
  const std::string name = fmt::format("{}{}-{}{}", kBackupPrefix, uuid_, k, kBackupSuffix);
  return Place{destination.folder, name, destination.path.parent_path() / name};
}

Place InstallTransaction::incoming_of(std::size_t k) const {
  const Place& destination = *items_[k].destination;
  const std::string name = fmt::format("{}{}-{}", kIncomingPrefix, uuid_, k);
  return Place{destination.folder, name, destination.path.parent_path() / name};
}

ArtifactPlaces InstallTransaction::places_of(std::size_t k) const {
  const Place& destination = *items_[k].destination;
  return ArtifactPlaces{items_[k].staged.folder, items_[k].staged.name, destination.folder,
                        incoming_of(k).name,     destination.name,      backup_of(k).name};
}

// Complete and on the disk before the first rename. The check of whether the file system can exchange
// is made here, before any destination is touched, so that an install without exchange keeps its
// two-pass order (every backup, then every install) from the first artifact on; it exchanges the
// journal's draft with a staged output and back, which a kill in between leaves swapped in a staging
// folder that has no journal yet: one whose install moved nothing.
Status InstallTransaction::write_journal() {
  std::optional<std::size_t> probe;
  bool replacing = false;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const InstallItem& item = items_[k];
    if (!item.destination || item.destination->folder != &staging_.parent ||
        item.staged.folder != &staging_.folder) {
      continue;
    }
    auto fresh = item.staged.folder->status(item.staged.name);
    if (!fresh) return install_failed(fresh.error());
    auto old = item.destination->folder->status(item.destination->name);
    replacing = replacing || old.has_value();
    journal_entry_[k] = journal_.size();
    journal_.push_back(JournalArtifact{
        .staged = item.staged.name.string(),
        .incoming = incoming_of(k).name.string(),
        .destination = item.destination->name.string(),
        .backup = backup_of(k).name.string(),
        .existed = old.has_value(),
        .old_output = old ? identity_of(*old) : FileIdentity{},
        .fresh = identity_of(*fresh),
    });
    probe = k;
  }
  if (auto drafted = write_journal_draft(staging_.folder, journal_); !drafted)
    return install_failed(drafted.error());
  if (overwrite_ && replacing && probe) {
    const auto swap = [&] {
      return ops_.rename(staging_.folder, kInstallJournalDraftName, staging_.folder,
                         items_[*probe].staged.name, RenameTarget::exchange);
    };
    if (auto swapped = swap(); !swapped) {
      if (!platform::exchange_refused(swapped.error())) return install_failed(swapped.error());
      exchange_ = false;
    } else if (auto back = swap(); !back) {
      return install_failed(back.error());
    }
  }
  if (auto published = publish_journal(staging_.folder, staging_.parent); !published) {
    return install_failed(published.error());
  }
  journal_written_ = true;
  return {};
}

// The journal's entry for artifact k brought up to date with its destination as it is now, on the disk
// before the destination is touched: a destination that another program made or removed since would
// otherwise be taken, after a kill, for what the install left.
Status InstallTransaction::note_destination(std::size_t k) {
  if (!journal_entry_[k]) return {};
  JournalArtifact& entry = journal_[*journal_entry_[k]];
  const Place& destination = *items_[k].destination;
  auto now = destination.folder->status(destination.name);
  const FileIdentity identity = now ? identity_of(*now) : FileIdentity{};
  if (now.has_value() == entry.existed && identity == entry.old_output) return {};
  entry.existed = now.has_value();
  entry.old_output = identity;
  if (auto drafted = write_journal_draft(staging_.folder, journal_); !drafted)
    return install_failed(drafted.error());
  if (auto published = publish_journal(staging_.folder, staging_.parent); !published) {
    return install_failed(published.error());
  }
  return {};
}

Status InstallTransaction::install() {
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return install_failed(uuid.error());
  uuid_ = std::move(*uuid);
  for (const InstallItem& item : items_) {
    if (!item.destination) return install_failed(item.destination.error());
  }
  if (auto written = write_journal(); !written) return written;

  if (!exchange_) {
    if (auto passed = passes_from(0); !passed) return passed;
  } else {
    for (std::size_t k = 0; k < items_.size(); ++k) {
      auto outcome = exchange_in(k);
      if (!outcome) return std::unexpected(std::move(outcome.error()));
      if (*outcome == Outcome::exchange_refused) {
        if (auto passed = passes_from(k); !passed) return passed;
        break;
      }
    }
  }
  if (auto synced = sync_destinations(); !synced) return synced;
  if (journal_written_) {
    if (auto committed = append_journal_record(staging_.folder, kJournalCommitRecord); !committed) {
      return install_failed(committed.error());
    }
  }
  return {};
}

// The exchange way: the staged output is moved beside its destination under its incoming name, the two
// trade places in one step, so that the destination's name holds the complete old output or the complete
// new one at every instant, and the old output moves to its backup name. Exchanging within the
// destination's own folder changes no folder's parent: a folder without write permission of its own is
// replaced as a rename beside it would replace it. Where nothing is at the destination the staged
// output is renamed there, never over anything.
std::expected<InstallTransaction::Outcome, AppError> InstallTransaction::exchange_in(std::size_t k) {
  const InstallItem& item = items_[k];
  const Place& destination = *item.destination;
  const Place incoming = incoming_of(k);

  if (!overwrite_) {
    auto placed = ops_.rename(*item.staged.folder, item.staged.name, *destination.folder, destination.name,
                              RenameTarget::must_not_exist);
    if (placed) {
      record(Stage::placed, k);
      return Outcome::done;
    }
    // A file that appeared since the check is what the check would have answered.
    if (is(placed.error(), EEXIST) && !item.folder)
      return std::unexpected(target_exists_error(destination.path));
    return install_failed(placed.error());
  }

  // Whatever is at the destination may come and go meanwhile; each way is tried once more after it.
  Place from = item.staged;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (auto noted = note_destination(k); !noted) return std::unexpected(std::move(noted.error()));
    if (!destination.occupied()) {
      auto placed = ops_.rename(*from.folder, from.name, *destination.folder, destination.name,
                                RenameTarget::must_not_exist);
      if (placed) {
        if (from.name == incoming.name) {
          done_.back().stage = Stage::placed;
        } else {
          record(Stage::placed, k);
        }
        return Outcome::done;
      }
      if (is(placed.error(), EEXIST) && attempt == 0) continue;
      return install_failed(placed.error());
    }
    if (destination.path.parent_path().empty()) return install_failed(std::string(kNoParentText));
    if (from.name != incoming.name) {
      if (auto moved = ops_.rename(*from.folder, from.name, *incoming.folder, incoming.name,
                                   RenameTarget::must_not_exist);
          !moved) {
        return install_failed(moved.error());
      }
      record(Stage::incoming, k);
      from = incoming;
    }
    auto swapped = ops_.rename(*incoming.folder, incoming.name, *destination.folder, destination.name,
                               RenameTarget::exchange);
    if (!swapped) {
      if (platform::exchange_refused(swapped.error())) {
        // Back where the two passes take it from.
        if (auto back = ops_.rename(*incoming.folder, incoming.name, *item.staged.folder, item.staged.name,
                                    RenameTarget::must_not_exist);
            !back) {
          return install_failed(back.error());
        }
        done_.pop_back();
        return Outcome::exchange_refused;
      }
      if (is(swapped.error(), ENOENT) && attempt == 0 && !destination.occupied()) continue;
      return install_failed(swapped.error());
    }
    done_.back().stage = Stage::exchanged;
    const Place backup = backup_of(k);
    auto aside = ops_.rename(*incoming.folder, incoming.name, *backup.folder, backup.name,
                             RenameTarget::must_not_exist);
    if (!aside) return install_failed(aside.error());
    done_.back().stage = Stage::aside;
    backups_.push_back(k);
    return Outcome::done;
  }
  return install_failed(error::IoError::from_errno(EAGAIN));
}

// Where the file system cannot exchange: first every existing destination from `first` on renamed
// to its backup, then every staged output renamed onto its destination.
Status InstallTransaction::passes_from(std::size_t first) {
  for (std::size_t k = first; k < items_.size(); ++k) {
    const Place& destination = *items_[k].destination;
    // Without overwrite nothing may be replaced: a destination that appeared since the check is
    // left alone here and refused below.
    if (!overwrite_) continue;
    if (auto noted = note_destination(k); !noted) return noted;
    if (!destination.occupied()) continue;
    if (destination.path.parent_path().empty()) return install_failed(std::string(kNoParentText));
    const Place backup = backup_of(k);
    // A fresh name: nothing can be there unless another program is racing us, and then it must win.
    if (auto moved = ops_.rename(*destination.folder, destination.name, *backup.folder, backup.name,
                                 RenameTarget::must_not_exist);
        !moved) {
      return install_failed(moved.error());
    }
    record(Stage::backed_up, k);
    backups_.push_back(k);
  }
  for (std::size_t k = first; k < items_.size(); ++k) {
    const InstallItem& item = items_[k];
    const Place& destination = *item.destination;
    const RenameTarget target = overwrite_ ? target_rule(item.folder) : RenameTarget::must_not_exist;
    if (auto moved =
            ops_.rename(*item.staged.folder, item.staged.name, *destination.folder, destination.name, target);
        !moved) {
      if (is(moved.error(), EEXIST) && !overwrite_ && !item.folder) {
        return std::unexpected(target_exists_error(destination.path));
      }
      return install_failed(moved.error());
    }
    record(Stage::installed, k);
  }
  return {};
}

// The renames are durable only once the folders that hold them are flushed.
Status InstallTransaction::sync_destinations() {
  std::vector<const platform::DirectoryHandle*> folders;
  folders.reserve(items_.size());
  for (const InstallItem& item : items_) {
    const platform::DirectoryHandle* folder = item.destination->folder;
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
    if (auto synced = ops_.sync_directory(*folder); !synced) return install_failed(synced.error());
  }
  return {};
}

AppError InstallTransaction::roll_back_after(AppError original) {
  InstallIssues issues;
  roll_back(issues);
  if (issues.empty()) return original;
  return app_error_with_detail_string(
      ErrorCode::rollback_failed, kRollbackFailedMessage,
      fmt::format("{}; recovery={}", original_error_detail(original), issues.take()));
}

void InstallTransaction::roll_back(InstallIssues& issues) {
  open_ = false;
  for (auto it = done_.rbegin(); it != done_.rend(); ++it)
    undo_stage(it->stage, places_of(it->item), ops_, issues);
  if (journal_written_) {
    if (issues.empty()) {
      // Only now that every old output is back: a kill before this leaves the journal by which the next
      // install into the folder finishes the rollback.
      (void)ops_.remove(staging_.folder, kInstallJournalFileName);
    } else {
      // What could not be put back was answered, and keeps its names: no later install acts on it.
      (void)append_journal_record(staging_.folder, kJournalEndedRecord);
    }
  }
  if (auto removed = ops_.remove_staging(staging_.parent, staging_.name); !removed) {
    issues.add(staging_.path, removed.error());
  }
}

Status InstallTransaction::clean_up() {
  open_ = false;
  InstallIssues issues;
  for (const std::size_t k : backups_) {
    const Place backup = backup_of(k);
    if (auto removed = ops_.remove(*backup.folder, backup.name); !removed)
      issues.add(backup.path, removed.error());
  }
  // The backups that could not be removed were answered, and keep their names: no later install drops
  // them should the staging folder outlive this install too.
  if (!issues.empty() && journal_written_) (void)append_journal_record(staging_.folder, kJournalEndedRecord);
  if (auto removed = ops_.remove_staging(staging_.parent, staging_.name); !removed) {
    issues.add(staging_.path, removed.error());
  }
  if (issues.empty()) return {};
  return fail(app_error_with_detail_string(ErrorCode::transaction_cleanup_failed, kCleanupIncompleteMessage,
                                           issues.take()));
}

}  // namespace velloquin::export_
