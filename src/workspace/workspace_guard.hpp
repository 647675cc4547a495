#pragma once

#include <filesystem>

namespace velloquin::workspace {

// A workspace that a body has just created and not yet handed on: unless released, it is removed
// again (verified as ours first; a failed removal is not reported) when the guard goes, on every
// way out, a thrown exception included.
class WorkspaceGuard {
 public:
  explicit WorkspaceGuard(std::filesystem::path workspace) : workspace_(std::move(workspace)) {}
  WorkspaceGuard(const WorkspaceGuard&) = delete;
  WorkspaceGuard& operator=(const WorkspaceGuard&) = delete;
  ~WorkspaceGuard();

  const std::filesystem::path& path() const { return workspace_; }

  // The workspace now belongs to the caller.
  std::filesystem::path release() {
    released_ = true;
    return workspace_;
  }

 private:
  std::filesystem::path workspace_;
  bool released_ = false;
};

}  // namespace velloquin::workspace
