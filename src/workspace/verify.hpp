#pragma once

#include <filesystem>

#include "error/app_error.hpp"

namespace velloquin::workspace {

// The canonical form of a workspace path, when it lies under the canonical root
// (component by component; the root counts as under itself) and holds the marker file.
// Refused with unsafe_path otherwise.
Result<std::filesystem::path> verify_owned_workspace(const std::filesystem::path& workspace);

// The canonical form of a frame path, when it is a regular file under the canonical root.
// No marker is required. Refused with unsafe_path otherwise.
Result<std::filesystem::path> verify_managed_frame(const std::filesystem::path& frame);

struct ManagedFrame {
  std::filesystem::path frame;      // canonical
  std::filesystem::path workspace;  // canonical, marked
};

// A managed frame together with the owned workspace it lies in: the first folder below the root.
Result<ManagedFrame> owning_workspace_of_frame(const std::filesystem::path& frame);

}  // namespace velloquin::workspace
