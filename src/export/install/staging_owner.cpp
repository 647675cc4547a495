#include "export/install/staging_owner.hpp"

#include <string>

#include "export/install/install_records.hpp"
#include "platform/clock.hpp"
#include "platform/rename_path.hpp"
#include "platform/write_file.hpp"

namespace velloquin::export_ {
namespace {

// How long a staging folder without a readable mark must have stood unchanged before it counts as
// abandoned: far longer than the moment between making a staging folder and marking it.
constexpr std::int64_t kUnmarkedGraceSeconds = 600;
constexpr std::size_t kOwnerFileLimit = 1024;

bool unchanged_for_long(const platform::DirectoryHandle& staging) {
  auto status = staging.status(".");
  if (!status) return false;
  const platform::UnixTime now = platform::system_now();
  return now.seconds - status->last_write.seconds >= kUnmarkedGraceSeconds;
}

std::shared_mutex& staging_births() {
  static std::shared_mutex births;
  return births;
}

}  // namespace

std::shared_lock<std::shared_mutex> guard_staging_birth() {
  return std::shared_lock(staging_births());
}

std::unique_lock<std::shared_mutex> exclude_staging_births() {
  return std::unique_lock(staging_births());
}

platform::IoResult<platform::FileLock> mark_staging_owner(const platform::DirectoryHandle& staging) {
  if (auto written = platform::write_file_at(staging, kStagingOwnerDraftName, owner_mark_text(),
                                             {.create_new = true, .sync = true});
      !written) {
    return platform::io_fail(std::move(written.error().error));
  }
  auto lock = platform::FileLock::try_lock_at(staging, kStagingOwnerDraftName);
  if (!lock && !platform::locking_unsupported(lock.error()))
    return platform::io_fail(std::move(lock.error()));
  if (auto renamed = platform::rename_at(staging, kStagingOwnerDraftName, staging, kStagingOwnerFileName,
                                         platform::RenameTarget::must_not_exist);
      !renamed) {
    return platform::io_fail(std::move(renamed.error()));
  }
  if (auto synced = staging.sync(); !synced) return platform::io_fail(std::move(synced.error()));
  if (!lock) return platform::FileLock();
  return std::move(*lock);
}

std::optional<AbandonedStaging> claim_abandoned_staging(const platform::DirectoryHandle& staging) {
  auto lock = platform::FileLock::try_lock_at(staging, kStagingOwnerFileName);
  if (lock) {
    auto mark = lock->read(kOwnerFileLimit);
    // A mark of this form is locked for as long as its maker lives.
    if (mark && owner_mark_form(*mark)) return AbandonedStaging{std::move(*lock)};
  } else if (platform::lock_held_elsewhere(lock.error()) || platform::locking_unsupported(lock.error())) {
    return std::nullopt;
  }
  // No mark to go by: only age tells.
  if (!unchanged_for_long(staging)) return std::nullopt;
  return AbandonedStaging{lock ? std::move(*lock) : platform::FileLock()};
}

}  // namespace velloquin::export_
