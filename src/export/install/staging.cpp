#include "export/install/staging.hpp"

#include <fmt/format.h>

#include "export/export_messages.hpp"
#include "export/install/staging_owner.hpp"
#include "platform/uuid.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::export_ {
namespace {

AppError staging_create_failed(const error::IoError& failure) {
  return app_error_with_detail_string(ErrorCode::export_failed, kStagingCreateMessage, failure.display());
}

AppError staging_removal_failed(const std::filesystem::path& staging, const AppError& error,
                                const error::IoError& failure) {
  return app_error_with_detail_string(
      ErrorCode::transaction_cleanup_failed, kStagingRemovalMessage,
      fmt::format("{}; cleanup={}; staging={}", original_error_detail(error), failure.display(),
                  text::lossy_path_text(staging)));
}

}  // namespace

std::string original_error_detail(const AppError& original) {
  return fmt::format("original_code={}; original={}", error::error_code_name(original.code), original.message);
}

namespace {

// One try at a new staging folder. A folder that the recovery of another process's install removed while
// it was still empty fails with ENOENT when it is marked: worth one more try under a new name.
platform::IoResult<StagingDirectory> try_create_staging(const platform::DirectoryHandle& folder) {
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return platform::io_fail(std::move(uuid.error()));
  std::string name = std::string(kStagingFolderPrefix) + *uuid;
  // Empty until it is marked: no sweep of this process may take it for a leftover meanwhile.
  const auto birth = guard_staging_birth();
  if (auto made = folder.create_directory(name); !made) return platform::io_fail(std::move(made.error()));
  // Made but unusable: it goes again, and the failure is the creation's.
  const auto abandon = [&](error::IoError failure) {
    (void)remove_staging_folder(folder, name);
    return platform::io_fail(std::move(failure));
  };
  auto parent = folder.duplicate();
  if (!parent) return abandon(std::move(parent.error()));
  auto opened = folder.open_directory(name);
  if (!opened) return abandon(std::move(opened.error()));
  auto owner = mark_staging_owner(*opened);
  if (!owner) return abandon(std::move(owner.error()));
  std::filesystem::path path = folder.path() / name;
  return StagingDirectory{std::move(*parent), std::move(*opened), std::move(name), std::move(path),
                          std::move(*owner)};
}

}  // namespace

Result<StagingDirectory> create_staging_directory(const platform::DirectoryHandle& folder) {
  auto made = try_create_staging(folder);
  if (!made && made.error().kind == error::IoErrorKind::not_found) made = try_create_staging(folder);
  if (!made) return fail(staging_create_failed(made.error()));
  return std::move(*made);
}

Result<std::filesystem::path> create_staging_directory(const std::filesystem::path& folder) {
  auto opened = platform::DirectoryHandle::open(folder);
  if (!opened) return fail(staging_create_failed(opened.error()));
  auto staging = create_staging_directory(*opened);
  if (!staging) return fail(std::move(staging.error()));
  return std::move(staging->path);
}

platform::IoResult<StagingDirectory> open_staging_directory(const std::filesystem::path& staging) {
  const std::filesystem::path parent_path = staging.parent_path().empty() ? "." : staging.parent_path();
  auto parent = platform::DirectoryHandle::open(parent_path);
  if (!parent) return platform::io_fail(std::move(parent.error()));
  const std::string name = staging.filename().string();
  auto folder = parent->open_directory(name);
  if (!folder) return platform::io_fail(std::move(folder.error()));
  // Held by its maker, or unmarked: the folder is used without a lock of its own.
  auto owner = platform::FileLock::try_lock_at(*folder, kStagingOwnerFileName);
  return StagingDirectory{std::move(*parent), std::move(*folder), name, staging,
                          owner ? std::move(*owner) : platform::FileLock()};
}

AppError remove_staging_after_failure(const StagingDirectory& staging, AppError error, const FileOps& ops) {
  auto removed = ops.remove_staging(staging.parent, staging.name);
  if (removed) return error;
  return staging_removal_failed(staging.path, error, removed.error());
}

AppError remove_staging_after_failure(const std::filesystem::path& staging, AppError error, const FileOps& ops) {
  const std::filesystem::path parent_path = staging.parent_path().empty() ? "." : staging.parent_path();
  auto parent = platform::DirectoryHandle::open(parent_path);
  if (!parent) {
    // No folder, no staging folder inside it.
    if (parent.error().kind == error::IoErrorKind::not_found) return error;
    return staging_removal_failed(staging, error, parent.error());
  }
  auto removed = ops.remove_staging(*parent, staging.filename());
  if (removed) return error;
  return staging_removal_failed(staging, error, removed.error());
}

StagingFolder::StagingFolder(std::filesystem::path path, const FileOps& ops) : path_(std::move(path)), ops_(&ops) {
  if (auto opened = open_staging_directory(path_)) {
    opened_ = std::move(*opened);
    staging_ = &*opened_;
  }
}

StagingFolder::~StagingFolder() {
  if (!owned_) return;
  try {
    (void)fail(new_app_error(ErrorCode::internal, ""));
  } catch (...) {
    // Nothing more can be done from a destructor; the folder's name marks it as ours.
  }
}

AppError StagingFolder::fail(AppError error) {
  owned_ = false;
  if (staging_ != nullptr) return remove_staging_after_failure(*staging_, std::move(error), *ops_);
  return remove_staging_after_failure(path_, std::move(error), *ops_);
}

}  // namespace velloquin::export_
