/*
 * Clears the folders of an extraction before it runs and again after it fails.
 * reset_extraction_folders works by entry name inside an open directory and stops at the first
 * removal that fails; discard_failed_extraction works by path and tries all three folders. Both
 * list the same three names, so a further output folder would have to be added to each. The reset
 * deletes earlier results, so a caller should finish its other checks first.
 */
#include "media/extraction_folders.hpp"

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_metadata.hpp"
#include "platform/remove_tree.hpp"
#include "text/lossy_utf8.hpp"
#include "workspace/names.hpp"
#include "workspace/verify.hpp"

namespace velloquin::media {
namespace {

constexpr std::string_view kCleanupFailedMessage =
    "Frame extraction failed and its incomplete output could not be fully removed.";

// Whether anything stands at the path, a link included (its target is not looked at).
bool exists_here(const std::filesystem::path& path) {
  return platform::file_status(path, platform::Links::no_follow).has_value();
}

}  // namespace

Result<std::filesystem::path> reset_extraction_folders(const std::filesystem::path& workspace) {
  auto owned = workspace::verify_owned_workspace(workspace);
  if (!owned) return fail(std::move(owned.error()));
  // Worked inside the workspace held open, so that a link put at one of the names meanwhile is removed
  // itself, and the new "frames" is a new folder, never a link found there.
  auto folder = platform::DirectoryHandle::open(*owned);
  if (!folder) return fail(filesystem_error(std::move(folder.error())));
  const std::array<std::string_view, 3> names = {workspace::kFramesFolderName,
                                                 workspace::kThumbnailsFolderName,
                                                 workspace::kProcessedPreviewsFolderName};
  for (const std::string_view name : names) {
    const std::string entry(name);
    if (!folder->status(entry)) continue;
    if (auto removed = platform::remove_tree_at(*folder, entry); !removed)
      return fail(filesystem_error(std::move(removed.error())));
  }
  // Comes after the removals, since the old "frames" would otherwise be in the way. The other two
  // folders are not created here.
  if (auto made = folder->create_directory(std::string(workspace::kFramesFolderName)); !made)
    return fail(filesystem_error(std::move(made.error())));
  // Built on the verified path, not on the argument as it was given.
  return *owned / workspace::kFramesFolderName;
}

AppError discard_failed_extraction(const std::filesystem::path& frames_folder, AppError error) {
  // The caller holds only the frames folder, so its siblings are found through the parent:
  // /w/frames leads to /w/thumbnails.
  const std::filesystem::path parent = frames_folder.parent_path();
  const std::filesystem::path& workspace = parent.empty() ? frames_folder : parent;
  const std::array<std::filesystem::path, 3> paths = {
      frames_folder, workspace / workspace::kThumbnailsFolderName,
      workspace / workspace::kProcessedPreviewsFolderName};
  // Failures are gathered instead of returned at once, so one folder that cannot be removed does
  // not keep the others from being tried.
  std::vector<std::string> failures;
  for (const std::filesystem::path& path : paths) {
    if (!exists_here(path)) continue;
    if (auto removed = platform::remove_tree(path); !removed) {
      failures.push_back(fmt::format("{}: {}", text::lossy_path_text(path), removed.error().display()));
    }
  }
  if (failures.empty()) return error;
  // The code changes here, so a cancelled run whose cleanup fails no longer answers `cancelled`;
  // the first code and message survive in the detail text.
  return error::app_error_with_detail_string(
      ErrorCode::transaction_cleanup_failed, kCleanupFailedMessage,
      fmt::format("original_code={}; original={}; cleanup={}", error::error_code_name(error.code),
                  error.message, fmt::join(failures, "; ")));
}

}  // namespace velloquin::media
