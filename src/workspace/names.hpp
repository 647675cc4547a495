#pragma once

#include <string_view>

namespace velloquin::workspace {

// The folder that holds the workspaces, inside the one that config::kIdentifier names in the per-user
// local application data folder.
inline constexpr std::string_view kWorkspacesFolderName = "workspaces";

// The file whose existence marks a folder of the root as ours; its content is never read back.
inline constexpr std::string_view kMarkerFileName = ".velloquin-workspace";
inline constexpr std::string_view kMarkerContent = "Velloquin managed workspace\n";

// Folders that the media, preview and batch work create inside a workspace.
inline constexpr std::string_view kFramesFolderName = "frames";
inline constexpr std::string_view kThumbnailsFolderName = "thumbnails";
inline constexpr std::string_view kProcessedPreviewsFolderName = "processed-previews";
inline constexpr std::string_view kBatchStagingFolderName = "batch-staging";

}  // namespace velloquin::workspace
