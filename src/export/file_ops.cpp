/*
 * Removes an output by path and pairs that removal with the platform's rename and folder flush, in
 * the table of steps an install calls through.
 */
#include "export/file_ops.hpp"

#include "platform/file_metadata.hpp"
#include "platform/file_sync.hpp"
#include "platform/remove_tree.hpp"

namespace velloquin::export_ {

platform::IoStatus remove_output_path(const std::filesystem::path& path) {
  auto status = platform::file_status(path, platform::Links::no_follow);
  if (!status) {
    // A dangling link has a status of its own here, since links are not followed, so it is removed
    // and not taken for nothing.
    if (status.error().kind == error::IoErrorKind::not_found) return {};
    return platform::io_fail(std::move(status.error()));
  }
  auto removed = platform::remove_tree(path);
  // Gone in the meantime: what was asked for holds.
  if (!removed && removed.error().kind == error::IoErrorKind::not_found &&
      !platform::file_status(path, platform::Links::no_follow)) {
    return {};
  }
  return removed;
}

const FileOps& default_file_ops() {
  // Built on the first call and shared by all callers afterwards.
  static const FileOps ops{
      .rename = platform::rename_path,
      .remove = remove_output_path,
      .sync_directory = platform::sync_directory,
  };
  return ops;
}

}  // namespace velloquin::export_
