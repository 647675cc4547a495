/*
 * Removes outputs and staging folders by name within an open folder, and gathers both removals
 * with the rename and the flush in one table. The staging removal is built from
 * remove_output_path, called for each entry, then for the owner mark, then for the folder itself.
 */
#include "export/install/file_ops.hpp"

#include "export/install/staging_owner.hpp"
#include "platform/remove_tree.hpp"

namespace velloquin::export_ {

platform::IoStatus remove_output_path(const platform::DirectoryHandle& folder, const std::filesystem::path& name) {
  auto status = folder.status(name);
  if (!status) {
    if (status.error().kind == error::IoErrorKind::not_found) return {};
    return platform::io_fail(std::move(status.error()));
  }
  auto removed = platform::remove_tree_at(folder, name);
  // What was asked for holds when nothing is left, whoever removed the rest.
  if (!removed) {
    // If this second look fails for another reason than not_found, the removal's own error is
    // still the one returned.
    auto left = folder.status(name);
    if (!left && left.error().kind == error::IoErrorKind::not_found) return {};
  }
  return removed;
}

platform::IoStatus remove_staging_folder(const platform::DirectoryHandle& folder,
                                         const std::filesystem::path& name) {
  auto status = folder.status(name);
  if (!status) {
    if (status.error().kind == error::IoErrorKind::not_found) return {};
    return platform::io_fail(std::move(status.error()));
  }
  // A file or a link under this name has no owner mark to keep for last.
  if (status->kind != platform::FileKind::directory) return remove_output_path(folder, name);
  {
    auto staging = folder.open_directory(name);
    if (!staging) return remove_output_path(folder, name);
    auto entries = staging->list();
    if (!entries) return platform::io_fail(std::move(entries.error()));
    for (const std::string& entry : *entries) {
      // The listing may name the mark anywhere, so it is passed over here. A failure on another
      // entry returns with the mark still in place.
      if (entry == kStagingOwnerFileName) continue;
      if (auto removed = remove_output_path(*staging, entry); !removed) return removed;
    }
    if (auto removed = remove_output_path(*staging, kStagingOwnerFileName); !removed) return removed;
  }
  // The block above has ended, so the handle on the staging folder is closed before the folder is
  // removed.
  return remove_output_path(folder, name);
}

const FileOps& default_file_ops() {
  static const FileOps ops{
      .rename = platform::rename_at,
      .remove = remove_output_path,
      .sync_directory = [](const platform::DirectoryHandle& folder) { return folder.sync(); },
      .remove_staging = remove_staging_folder,
  };
  return ops;
}

}  // namespace velloquin::export_
