#pragma once

#include <filesystem>

#include "error/app_error.hpp"
#include "export/file_ops.hpp"

namespace velloquin::export_ {

// A new folder ".velloquin-stage-<random version-4 UUID>" directly inside `folder` (that folder
// only, never its parents; an existing one of that name is an error). Failure: export_failed
// "The export staging directory could not be created." with the system's text.
Result<std::filesystem::path> create_staging_directory(const std::filesystem::path& folder);

// Removes the staging folder after a failed export (remove_output_path) and answers the error to
// report: `error` itself when the folder is gone, else transaction_cleanup_failed "The export
// failed and its staging directory could not be removed." with the detail
// "original_code=<CodeName>; original=<message>; cleanup=<system text>; staging=<path>" (the
// original's own detail is not carried over).
AppError remove_staging_after_failure(const std::filesystem::path& staging, AppError error,
                                      const FileOps& ops = default_file_ops());

// Owns a staging folder from its creation on: a failure passes through fail(), which removes it
// as remove_staging_after_failure does; should the owner be destroyed while still holding it (an
// exception on the way), it removes the folder quietly. release() hands the folder over to the
// install, which removes it itself.
class StagingFolder {
 public:
  StagingFolder(std::filesystem::path path, const FileOps& ops = default_file_ops())
      : path_(std::move(path)), ops_(&ops) {}
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }

  AppError fail(AppError error);
  void release() { owned_ = false; }

 private:
  std::filesystem::path path_;
  const FileOps* ops_;
  bool owned_ = true;
};

// The detail names of the two errors that carry an earlier one.
std::string original_error_detail(const AppError& original);

}  // namespace velloquin::export_
