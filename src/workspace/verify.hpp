#pragma once

#include <filesystem>

#include "error/app_error.hpp"
#include "platform/open_file.hpp"

namespace velloquin::workspace {

// The canonical form of a workspace path, when it lies under the canonical root
// (component by component; the root counts as under itself) and holds the marker file.
// Refused with unsafe_path otherwise.
Result<std::filesystem::path> verify_owned_workspace(const std::filesystem::path& workspace);

// The canonical form of a frame path, when it is a regular file under the canonical root.
// No marker is required. Refused with unsafe_path otherwise.
Result<std::filesystem::path> verify_managed_frame(const std::filesystem::path& frame);

// The file opened from a verified frame path (platform::open_file) is a managed frame too: a
// regular file that lies under the canonical root where the system holds it. A folder of the path swapped
// for a link after the path was verified leads elsewhere, and is refused like verify_managed_frame refuses
// a frame outside the root. Readers of frames pass it as their check on the opened file.
Status confirm_opened_managed_frame(const platform::OpenedFile& opened);

struct ManagedFrame {
  std::filesystem::path frame;      // canonical
  std::filesystem::path workspace;  // canonical, marked
};

// A managed frame together with the owned workspace it lies in: the first folder below the root.
Result<ManagedFrame> owning_workspace_of_frame(const std::filesystem::path& frame);

}  // namespace velloquin::workspace
