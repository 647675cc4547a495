#include "export/staged_install.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "export/export_messages.hpp"
#include "export/staging.hpp"
#include "text/lossy_utf8.hpp"
#include "platform/file_metadata.hpp"
#include "platform/uuid.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using platform::RenameTarget;

bool entry_exists(const fs::path& path) {
  return platform::file_status(path, platform::Links::no_follow).has_value();
}

bool is_folder(const fs::path& path) {
  return platform::is_directory(path, platform::Links::no_follow);
}

// A folder is moved only where nothing is: rename(2) would silently swallow an empty folder that
// appeared at the target in the meantime.
RenameTarget target_rule(bool folder) { return folder ? RenameTarget::must_not_exist : RenameTarget::replace_file; }

// Operations that failed during a rollback or a cleanup, as "<path>: <error>" joined by "; ".
class Issues {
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

struct Backup {
  fs::path backup;
  fs::path destination;
  bool folder = false;
};

struct Installed {
  fs::path destination;
};

// The destination's state between the first rename and the end of the call: what was moved aside
// and what was put in place, so that a failure, or an exception, can put everything back.
class Transaction {
 public:
  Transaction(const fs::path& staging, const FileOps& ops, std::size_t size) : staging_(staging), ops_(ops) {
    backups_.reserve(size);
    installed_.reserve(size);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() {
    if (!open_) return;
    try {
      Issues ignored;
      roll_back(ignored);
    } catch (...) {
      // A destructor cannot report; the backups keep their names beside the destinations.
    }
  }

  void record_backup(Backup backup) { backups_.push_back(std::move(backup)); }
  void record_installed(fs::path destination) { installed_.push_back(Installed{std::move(destination)}); }

  // Undoes what was done, last first, and removes the staging folder.
  AppError roll_back_after(AppError original) {
    Issues issues;
    roll_back(issues);
    if (issues.empty()) return original;
    return app_error_with_detail_string(
        ErrorCode::rollback_failed, kRollbackFailedMessage,
        fmt::format("{}; recovery={}", original_error_detail(original), issues.take()));
  }

  // Removes the backups in the order they were made, then the staging folder.
  Status clean_up() {
    open_ = false;
    Issues issues;
    for (const Backup& backup : backups_) {
      if (auto removed = ops_.remove(backup.backup); !removed) issues.add(backup.backup, removed.error());
    }
    if (auto removed = ops_.remove(staging_); !removed) issues.add(staging_, removed.error());
    if (issues.empty()) return {};
    return fail(app_error_with_detail_string(ErrorCode::transaction_cleanup_failed, kCleanupIncompleteMessage,
                                             issues.take()));
  }

 private:
  void roll_back(Issues& issues) {
    open_ = false;
    for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) {
      if (auto removed = ops_.remove(it->destination); !removed) issues.add(it->destination, removed.error());
    }
    for (auto it = backups_.rbegin(); it != backups_.rend(); ++it) {
      if (auto back = ops_.rename(it->backup, it->destination, target_rule(it->folder)); !back) {
        issues.add(it->backup, back.error());
      }
    }
    if (auto removed = ops_.remove(staging_); !removed) issues.add(staging_, removed.error());
  }

  const fs::path& staging_;
  const FileOps& ops_;
  std::vector<Backup> backups_;
  std::vector<Installed> installed_;
  bool open_ = true;
};

AppError install_failed(std::string text) {
  return app_error_with_detail_string(ErrorCode::export_failed, kInstallFailedMessage, std::move(text));
}

// Pass 1: nothing is touched yet.
Status check_artifacts(const std::vector<StagedArtifact>& artifacts, bool overwrite) {
  for (const StagedArtifact& artifact : artifacts) {
    if (!entry_exists(artifact.staged)) {
      return fail(new_app_error(ErrorCode::export_failed, kStagedArtifactMissingMessage));
    }
    if (!overwrite && entry_exists(artifact.destination)) return fail(target_exists_error(artifact.destination));
  }
  return {};
}

// Passes 2 and 3; the failure's text on the way out.
std::expected<void, std::string> back_up_and_install(const std::vector<StagedArtifact>& artifacts,
                                                     Transaction& transaction, const FileOps& ops) {
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return std::unexpected(uuid.error().display());
  for (std::size_t k = 0; k < artifacts.size(); ++k) {
    const fs::path& destination = artifacts[k].destination;
    if (!entry_exists(destination)) continue;
    const fs::path parent = destination.parent_path();
    if (parent.empty()) return std::unexpected(std::string(kNoParentText));
    fs::path backup = parent / fmt::format("{}{}-{}{}", kBackupPrefix, *uuid, k, kBackupSuffix);
    const bool folder = is_folder(destination);
    // A fresh name: nothing can be there unless another program is racing us, and then it must win.
    if (auto moved = ops.rename(destination, backup, RenameTarget::must_not_exist); !moved) {
      return std::unexpected(moved.error().display());
    }
    transaction.record_backup(Backup{std::move(backup), destination, folder});
  }

  std::vector<fs::path> folders;
  folders.reserve(artifacts.size());
  for (const StagedArtifact& artifact : artifacts) {
    if (auto moved = ops.rename(artifact.staged, artifact.destination, target_rule(is_folder(artifact.staged)));
        !moved) {
      return std::unexpected(moved.error().display());
    }
    transaction.record_installed(artifact.destination);
    fs::path parent = artifact.destination.parent_path();
    if (parent.empty()) parent = ".";
    if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(std::move(parent));
  }
  // The renames are durable only once the folders that hold them are flushed.
  for (const fs::path& folder : folders) {
    if (auto synced = ops.sync_directory(folder); !synced) return std::unexpected(synced.error().display());
  }
  return {};
}

}  // namespace

AppError target_exists_error(const fs::path& target) {
  return new_app_error(ErrorCode::conflict, fmt::format(fmt::runtime(kTargetExistsTemplate), text::lossy_path_text(target)));
}

Status install_staged_outputs(std::vector<StagedArtifact> artifacts, const fs::path& staging, bool overwrite,
                              const FileOps& ops) {
  StagingFolder owner(staging, ops);
  if (auto checked = check_artifacts(artifacts, overwrite); !checked) {
    return fail(owner.fail(std::move(checked.error())));
  }
  Transaction transaction(staging, ops, artifacts.size());
  owner.release();
  if (auto installed = back_up_and_install(artifacts, transaction, ops); !installed) {
    return fail(transaction.roll_back_after(install_failed(std::move(installed.error()))));
  }
  return transaction.clean_up();
}

}  // namespace velloquin::export_
