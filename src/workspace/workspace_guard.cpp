#include "workspace/workspace_guard.hpp"

#include "workspace/remove_workspace.hpp"

namespace velloquin::workspace {

WorkspaceGuard::~WorkspaceGuard() {
  if (released_) return;
  try {
    // The failure that made us remove it is what the caller reports, not this one.
    (void)remove_workspace(workspace_);
  } catch (...) {
  }
}

}  // namespace velloquin::workspace
