#include "workspace/create_workspace.hpp"

#include "error/filesystem_error.hpp"
#include "platform/directories.hpp"
#include "platform/remove_tree.hpp"
#include "platform/uuid.hpp"
#include "platform/write_file.hpp"
#include "workspace/names.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::workspace {

Result<std::filesystem::path> create_workspace() {
  auto root = workspace_root();
  if (!root) return fail(std::move(root.error()));
  auto name = platform::random_uuid_v4();
  if (!name) return fail(filesystem_error(std::move(name.error())));
  std::filesystem::path workspace = *root / *name;
  if (auto made = platform::create_directory(workspace); !made) {
    return fail(filesystem_error(std::move(made.error())));
  }
  if (auto marked = platform::write_file(workspace / kMarkerFileName, kMarkerContent); !marked) {
    // An unmarked folder would never be accepted, swept or removed by us again, so it
    // would stay in the root for good. Removing it is best effort: the write's failure
    // is what the caller needs to hear.
    (void)platform::remove_tree(workspace);
    return fail(filesystem_error(std::move(marked.error())));
  }
  return workspace;
}

}  // namespace velloquin::workspace
