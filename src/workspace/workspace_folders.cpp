#include "workspace/workspace_folders.hpp"

#include <cerrno>
#include <string>

namespace velloquin::workspace {

platform::IoResult<platform::DirectoryHandle> open_workspace_folder(
    const platform::DirectoryHandle& workspace, std::string_view name) {
  const std::string folder(name);
  // Whatever already stands at the name is judged by the open, which follows no link.
  if (auto made = workspace.create_directory(folder); !made && made.error().os_code != EEXIST) {
    return platform::io_fail(std::move(made.error()));
  }
  return workspace.open_directory(folder);
}

}  // namespace velloquin::workspace
