#include "export/install_transaction.hpp"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "export/export_messages.hpp"
#include "export/install_journal.hpp"
#include "export/staged_install.hpp"
#include "export/staging_owner.hpp"
#include "platform/uuid.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using platform::RenameTarget;

std::unexpected<AppError> install_failed(std::string text) {
  return std::unexpected(app_error_with_detail_string(ErrorCode::export_failed, kInstallFailedMessage, std::move(text)));
}

std::unexpected<AppError> install_failed(const error::IoError& failure) {
  return install_failed(failure.display());
}

bool is(const error::IoError& failure, int code) { return failure.os_code == code; }

// A folder is moved only where nothing is: rename(2) would silently swallow an empty folder that
// appeared at the target in the meantime.
RenameTarget target_rule(bool folder) { return folder ? RenameTarget::must_not_exist : RenameTarget::replace_file; }

}  // namespace

// Operations that failed during a rollback or a cleanup, as "<path>: <error>" joined by "; ".
class InstallTransaction::Issues {
 public:
  void add(const fs::path& path, const error::IoError& failure) {
    if (!text_.empty()) text_ += "; ";
    text_ += fmt::format("{}: {}", text::lossy_path_text(path), failure.display());
  }
  bool empty() const { return text_.empty(); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

InstallTransaction::InstallTransaction(std::vector<InstallItem> items, const StagingDirectory& staging,
                                       bool overwrite, const FileOps& ops)
    : items_(std::move(items)), staging_(staging), ops_(ops), overwrite_(overwrite) {
  // Room for every step up front: recording a step that has happened must not be able to fail.
  done_.reserve(2 * items_.size());
  backups_.reserve(items_.size());
}

InstallTransaction::~InstallTransaction() {
  if (!open_) return;
  try {
    Issues ignored;
    roll_back(ignored);
  } catch (...) {
    // A destructor cannot report; the backups keep their names beside the destinations.
  }
}

void InstallTransaction::record(Step step, std::size_t item) {
  done_.push_back(Done{step, item});
  if (step == Step::swapped_aside || step == Step::backed_up) backups_.push_back(item);
}

Place InstallTransaction::backup_of(std::size_t k) const {
  const Place& destination = *items_[k].destination;
  const std::string name = fmt::format("{}{}-{}{}", kBackupPrefix, uuid_, k, kBackupSuffix);
  return Place{destination.folder, name, destination.path.parent_path() / name};
}

Status InstallTransaction::write_journal_once() {
  if (journal_written_) return {};
  std::vector<JournalEntry> entries;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    const auto& destination = items_[k].destination;
    // Only backups beside the staging folder can be found again from it.
    if (destination && destination->folder == &staging_.parent) {
      entries.push_back({backup_of(k).name.string(), destination->name.string()});
    }
  }
  if (auto written = write_install_journal(staging_.folder, entries); !written) {
    return install_failed(written.error());
  }
  journal_written_ = true;
  return {};
}

// Two entries of the staging folder exchanged and exchanged back: whether the file system can
// exchange at all, found out before any destination is touched.
std::expected<bool, AppError> InstallTransaction::exchange_works() {
  if (!staging_.folder.status(kStagingOwnerFileName)) return true;
  const auto swap = [&] {
    return ops_.rename(staging_.folder, kInstallJournalFileName, staging_.folder, kStagingOwnerFileName,
                       RenameTarget::exchange);
  };
  if (auto swapped = swap(); !swapped) {
    if (platform::exchange_refused(swapped.error())) return false;
    return install_failed(swapped.error());
  }
  if (auto back = swap(); !back) return install_failed(back.error());
  return true;
}

Status InstallTransaction::install() {
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return install_failed(uuid.error());
  uuid_ = std::move(*uuid);

  bool exchange = true;
  const bool replacing = std::any_of(items_.begin(), items_.end(), [](const InstallItem& item) {
    return item.destination && item.destination->occupied();
  });
  if (overwrite_ && replacing) {
    if (auto written = write_journal_once(); !written) return written;
    auto works = exchange_works();
    if (!works) return std::unexpected(std::move(works.error()));
    exchange = *works;
  }
  if (!exchange) {
    if (auto passed = passes_from(0); !passed) return passed;
    return sync_destinations();
  }
  for (std::size_t k = 0; k < items_.size(); ++k) {
    auto outcome = exchange_in(k);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome == Outcome::exchange_refused) {
      if (auto passed = passes_from(k); !passed) return passed;
      break;
    }
  }
  return sync_destinations();
}

std::expected<InstallTransaction::Outcome, AppError> InstallTransaction::exchange_in(std::size_t k) {
  const InstallItem& item = items_[k];
  if (!item.destination) return install_failed(item.destination.error());
  const Place& staged = item.staged;
  const Place& destination = *item.destination;
  const auto put_where_nothing_is = [&] {
    return ops_.rename(*staged.folder, staged.name, *destination.folder, destination.name,
                       RenameTarget::must_not_exist);
  };

  if (!overwrite_) {
    auto placed = put_where_nothing_is();
    if (placed) {
      record(Step::placed, k);
      return Outcome::done;
    }
    // A file that appeared since the check is what the check would have answered.
    if (is(placed.error(), EEXIST) && !item.folder) return std::unexpected(target_exists_error(destination.path));
    return install_failed(placed.error());
  }

  // Whatever is at the destination may come and go meanwhile; each way is tried once more after it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!destination.occupied()) {
      auto placed = put_where_nothing_is();
      if (placed) {
        record(Step::placed, k);
        return Outcome::done;
      }
      if (is(placed.error(), EEXIST) && attempt == 0) continue;
      return install_failed(placed.error());
    }
    if (destination.path.parent_path().empty()) return install_failed(std::string(kNoParentText));
    if (auto written = write_journal_once(); !written) return std::unexpected(std::move(written.error()));
    auto swapped = ops_.rename(*staged.folder, staged.name, *destination.folder, destination.name,
                               RenameTarget::exchange);
    if (!swapped) {
      if (platform::exchange_refused(swapped.error())) return Outcome::exchange_refused;
      if (is(swapped.error(), ENOENT) && attempt == 0 && !destination.occupied()) continue;
      return install_failed(swapped.error());
    }
    record(Step::swapped, k);
    const Place backup = backup_of(k);
    auto aside = ops_.rename(*staged.folder, staged.name, *backup.folder, backup.name, RenameTarget::must_not_exist);
    if (!aside) return install_failed(aside.error());
    done_.back().step = Step::swapped_aside;
    backups_.push_back(k);
    return Outcome::done;
  }
  return install_failed(error::IoError::from_errno(EAGAIN));
}

// Where the file system cannot exchange: first every existing destination from `first` on renamed
// to its backup, then every staged output renamed onto its destination.
Status InstallTransaction::passes_from(std::size_t first) {
  passes_used_ = true;
  for (std::size_t k = first; k < items_.size(); ++k) {
    if (!items_[k].destination) return install_failed(items_[k].destination.error());
    const Place& destination = *items_[k].destination;
    // Without overwrite nothing may be replaced: a destination that appeared since the check is
    // left alone here and refused below.
    if (!overwrite_ || !destination.occupied()) continue;
    if (destination.path.parent_path().empty()) return install_failed(std::string(kNoParentText));
    if (auto written = write_journal_once(); !written) return written;
    const Place backup = backup_of(k);
    // A fresh name: nothing can be there unless another program is racing us, and then it must win.
    if (auto moved = ops_.rename(*destination.folder, destination.name, *backup.folder, backup.name,
                                 RenameTarget::must_not_exist);
        !moved) {
      return install_failed(moved.error());
    }
    record(Step::backed_up, k);
  }
  for (std::size_t k = first; k < items_.size(); ++k) {
    const InstallItem& item = items_[k];
    const Place& destination = *item.destination;
    const RenameTarget target = overwrite_ ? target_rule(item.folder) : RenameTarget::must_not_exist;
    if (auto moved = ops_.rename(*item.staged.folder, item.staged.name, *destination.folder, destination.name,
                                 target);
        !moved) {
      if (is(moved.error(), EEXIST) && !overwrite_ && !item.folder) {
        return std::unexpected(target_exists_error(destination.path));
      }
      return install_failed(moved.error());
    }
    record(Step::installed, k);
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
  Issues issues;
  roll_back(issues);
  if (issues.empty()) return original;
  return app_error_with_detail_string(ErrorCode::rollback_failed, kRollbackFailedMessage,
                                      fmt::format("{}; recovery={}", original_error_detail(original), issues.take()));
}

void InstallTransaction::roll_back(Issues& issues) {
  open_ = false;
  // Backups renamed away from their destinations are put back below; should that fail and this
  // process then be killed, no later install may take them for leftovers and remove them.
  if (passes_used_) (void)remove_install_journal(staging_.folder);
  for (auto it = done_.rbegin(); it != done_.rend(); ++it) undo(*it, issues);
  if (keep_staging_) return;
  if (auto removed = ops_.remove(staging_.parent, staging_.name); !removed) issues.add(staging_.path, removed.error());
}

void InstallTransaction::undo(const Done& done, Issues& issues) {
  const InstallItem& item = items_[done.item];
  const Place& staged = item.staged;
  const Place& destination = *item.destination;
  switch (done.step) {
    case Step::placed:
      if (auto back = ops_.rename(*destination.folder, destination.name, *staged.folder, staged.name,
                                  RenameTarget::must_not_exist);
          !back) {
        issues.add(destination.path, back.error());
      }
      return;
    case Step::swapped: {
      auto back = ops_.rename(*staged.folder, staged.name, *destination.folder, destination.name,
                              RenameTarget::exchange);
      if (back) return;
      // The old output lies in the staging folder, which is about to go: it is kept beside its
      // destination under its backup name instead, or, failing that, the staging folder stays.
      const Place backup = backup_of(done.item);
      auto aside = ops_.rename(*staged.folder, staged.name, *backup.folder, backup.name, RenameTarget::must_not_exist);
      if (aside) {
        issues.add(backup.path, back.error());
      } else {
        issues.add(staged.path, aside.error());
        keep_staging_ = true;
      }
      return;
    }
    case Step::swapped_aside: {
      const Place backup = backup_of(done.item);
      auto back = ops_.rename(*backup.folder, backup.name, *destination.folder, destination.name,
                              RenameTarget::exchange);
      if (!back) {
        issues.add(backup.path, back.error());
        return;
      }
      // The backup's name now holds the new output.
      if (auto removed = ops_.remove(*backup.folder, backup.name); !removed) issues.add(backup.path, removed.error());
      return;
    }
    case Step::backed_up: {
      const Place backup = backup_of(done.item);
      if (auto back = ops_.rename(*backup.folder, backup.name, *destination.folder, destination.name,
                                  target_rule(backup.holds_folder()));
          !back) {
        issues.add(backup.path, back.error());
      }
      return;
    }
    case Step::installed:
      if (auto removed = ops_.remove(*destination.folder, destination.name); !removed) {
        issues.add(destination.path, removed.error());
      }
      return;
  }
}

Status InstallTransaction::clean_up() {
  open_ = false;
  Issues issues;
  for (const std::size_t k : backups_) {
    const Place backup = backup_of(k);
    if (auto removed = ops_.remove(*backup.folder, backup.name); !removed) issues.add(backup.path, removed.error());
  }
  if (auto removed = ops_.remove(staging_.parent, staging_.name); !removed) issues.add(staging_.path, removed.error());
  if (issues.empty()) return {};
  return fail(app_error_with_detail_string(ErrorCode::transaction_cleanup_failed, kCleanupIncompleteMessage,
                                           issues.take()));
}

}  // namespace velloquin::export_
