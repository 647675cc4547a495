#include "media/extraction_folders.hpp"

#include <array>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "text/lossy_utf8.hpp"
#include "platform/file_metadata.hpp"
#include "platform/remove_tree.hpp"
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

std::array<std::filesystem::path, 3> output_folders(const std::filesystem::path& workspace) {
  return {workspace / workspace::kFramesFolderName, workspace / workspace::kThumbnailsFolderName,
          workspace / workspace::kProcessedPreviewsFolderName};
}

}  // namespace

Result<std::filesystem::path> reset_extraction_folders(const std::filesystem::path& workspace) {
  auto owned = workspace::verify_owned_workspace(workspace);
  if (!owned) return fail(std::move(owned.error()));
  const auto folders = output_folders(*owned);
  for (const std::filesystem::path& folder : folders) {
    if (!exists_here(folder)) continue;
    if (auto removed = platform::remove_tree(folder); !removed)
      return fail(filesystem_error(std::move(removed.error())));
  }
  std::error_code ec;
  std::filesystem::create_directory(folders[0], ec);
  if (ec) return fail(filesystem_error(ec));
  return folders[0];
}

AppError discard_failed_extraction(const std::filesystem::path& frames_folder, AppError error) {
  const std::filesystem::path parent = frames_folder.parent_path();
  const std::filesystem::path& workspace = parent.empty() ? frames_folder : parent;
  const std::array<std::filesystem::path, 3> paths = {
      frames_folder, workspace / workspace::kThumbnailsFolderName,
      workspace / workspace::kProcessedPreviewsFolderName};
  std::vector<std::string> failures;
  for (const std::filesystem::path& path : paths) {
    if (!exists_here(path)) continue;
    if (auto removed = platform::remove_tree(path); !removed) {
      failures.push_back(fmt::format("{}: {}", text::lossy_path_text(path), removed.error().display()));
    }
  }
  if (failures.empty()) return error;
  return error::app_error_with_detail_string(
      ErrorCode::transaction_cleanup_failed, kCleanupFailedMessage,
      fmt::format("original_code={}; original={}; cleanup={}", error::error_code_name(error.code),
                  error.message, fmt::join(failures, "; ")));
}

}  // namespace velloquin::media
