/*
 * Builds the root from the local app data folder and two fixed components, and answers it only
 * once the folder has been created.
 */
#include "workspace/workspace_root.hpp"

#include "config/identity.hpp"
#include "error/filesystem_error.hpp"
#include "platform/directories.hpp"
#include "platform/known_folders.hpp"
#include "workspace/names.hpp"

namespace velloquin::workspace {

Result<std::filesystem::path> workspace_root() {
  auto local = platform::local_app_data_folder();
  if (!local) {
    return fail(
        error::new_app_error(ErrorCode::internal, "The Windows cache directory could not be resolved."));
  }
  std::filesystem::path root = *local / config::kIdentifier / kWorkspacesFolderName;
  // Done before answering so that callers can resolve the path at once, as canonical_root does.
  if (auto made = platform::create_directories(root); !made)
    return fail(filesystem_error(std::move(made.error())));
  return root;
}

}  // namespace velloquin::workspace
