#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error/app_error.hpp"
#include "export/install/file_ops.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_lock.hpp"

namespace velloquin::export_ {

// A staging folder held open together with the folder it lies in: everything written into it, and
// its removal, goes through these descriptors, so that a destination moved or swapped for a link
// meanwhile never receives anything elsewhere, and the folder is found wherever it went.
struct StagingDirectory {
  platform::DirectoryHandle parent;
  platform::DirectoryHandle folder;
  // ".velloquin-stage-<uuid>".
  std::string name;
  // parent's path joined with name: for texts.
  std::filesystem::path path;
  // The lock on the folder's owner mark (staging_owner.hpp), held while the folder is in use: as long
  // as it is, no other install takes the folder for one that a killed install left.
  platform::FileLock owner;
};

// A new folder ".velloquin-stage-<random version-4 UUID>" directly inside `folder` (that folder
// only, never its parents; an existing one of that name is an error), marked as this install's
// (staging_owner.hpp). What killed installs left in `folder` is for the caller to put right first,
// before it checks its targets (recover_install_leftovers). Failure: export_failed "The export staging
// directory could not be created." with the system's text.
Result<StagingDirectory> create_staging_directory(const platform::DirectoryHandle& folder);
// The same, given the folder's path; answers the staging folder's path. The owner's lock ends with the
// call, so the folder counts as abandoned to a later recovery: for callers that use it before any other
// install comes into that folder.
Result<std::filesystem::path> create_staging_directory(const std::filesystem::path& folder);

// Opens a staging folder made earlier, and the folder it lies in, by its path, and takes its owner's
// lock where no one holds it.
platform::IoResult<StagingDirectory> open_staging_directory(const std::filesystem::path& staging);

// Removes the staging folder after a failed export (remove_staging_folder) and answers the error to
// report: `error` itself when the folder is gone, else transaction_cleanup_failed "The export
// failed and its staging directory could not be removed." with the detail
// "original_code=<CodeName>; original=<message>; cleanup=<system text>; staging=<path>" (the
// original's own detail is not carried over).
AppError remove_staging_after_failure(const StagingDirectory& staging, AppError error,
                                      const FileOps& ops = default_file_ops());
AppError remove_staging_after_failure(const std::filesystem::path& staging, AppError error,
                                      const FileOps& ops = default_file_ops());

// Owns a staging folder from its creation on: a failure passes through fail(), which removes it
// as remove_staging_after_failure does; should the owner be destroyed while still holding it (an
// exception on the way), it removes the folder quietly. release() hands the folder over to the
// install, which removes it itself.
class StagingFolder {
 public:
  // Over a staging folder that the caller holds open for as long as the owner lives.
  explicit StagingFolder(const StagingDirectory& staging, const FileOps& ops = default_file_ops())
      : staging_(&staging), path_(staging.path), ops_(&ops) {}
  // Over a staging folder named by its path, opened here.
  explicit StagingFolder(std::filesystem::path path, const FileOps& ops = default_file_ops());
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }

  AppError fail(AppError error);
  void release() { owned_ = false; }

 private:
  std::optional<StagingDirectory> opened_;
  const StagingDirectory* staging_ = nullptr;
  std::filesystem::path path_;
  const FileOps* ops_;
  bool owned_ = true;
};

// The detail names of the two errors that carry an earlier one.
std::string original_error_detail(const AppError& original);

}  // namespace velloquin::export_
