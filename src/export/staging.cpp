/*
 * Makes the staging folder of an export and takes it away again after a failure, folding a failed
 * removal into the error that is reported. StagingFolder keeps the duty to remove in one flag:
 * fail() and release() clear it, and the destructor acts only while it is set. Removal goes
 * through the given FileOps, while creation calls the platform directly.
 */
#include "export/staging.hpp"

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "export/export_messages.hpp"
#include "text/lossy_utf8.hpp"
#include "platform/directories.hpp"
#include "platform/uuid.hpp"

namespace velloquin::export_ {

// The rollback error of the install starts its detail with this text too, so a change here alters
// both.
std::string original_error_detail(const AppError& original) {
  return fmt::format("original_code={}; original={}", error::error_code_name(original.code), original.message);
}

Result<std::filesystem::path> create_staging_directory(const std::filesystem::path& folder) {
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return fail(app_error_with_detail_string(ErrorCode::export_failed, kStagingCreateMessage,
                                                      uuid.error().display()));
  std::filesystem::path staging = folder / (std::string(kStagingFolderPrefix) + *uuid);
  if (auto made = platform::create_directory(staging); !made) {
    return fail(app_error_with_detail_string(ErrorCode::export_failed, kStagingCreateMessage,
                                             made.error().display()));
  }
  return staging;
}

AppError remove_staging_after_failure(const std::filesystem::path& staging, AppError error,
                                      const FileOps& ops) {
  auto removed = ops.remove(staging);
  if (removed) return error;
  return app_error_with_detail_string(
      ErrorCode::transaction_cleanup_failed, kStagingRemovalMessage,
      fmt::format("{}; cleanup={}; staging={}", original_error_detail(error), removed.error().display(),
                  text::lossy_path_text(staging)));
}

StagingFolder::~StagingFolder() {
  if (!owned_) return;
  try {
    (void)ops_->remove(path_);
  } catch (...) {
    // Nothing more can be done from a destructor; the folder's name marks it as ours.
  }
}

AppError StagingFolder::fail(AppError error) {
  // Cleared before the removal, so that the destructor does not try a second time, even when the
  // call below throws.
  owned_ = false;
  return remove_staging_after_failure(path_, std::move(error), *ops_);
}

}  // namespace velloquin::export_
