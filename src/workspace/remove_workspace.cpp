/*
 * Deletes a workspace only after verification has accepted it, and works from the path that
 * verification returns, not from the caller's argument.
 */
#include "workspace/remove_workspace.hpp"

#include "error/filesystem_error.hpp"
#include "workspace/marked_folder_removal.hpp"
#include "workspace/verify.hpp"

namespace velloquin::workspace {

Status remove_workspace(const std::filesystem::path& workspace) {
  auto owned = verify_owned_workspace(workspace);
  if (!owned) return fail(std::move(owned.error()));
  if (auto removed = remove_marked_folder(*owned); !removed) {
    return fail(filesystem_error(std::move(removed.error())));
  }
  return {};
}

}  // namespace velloquin::workspace
