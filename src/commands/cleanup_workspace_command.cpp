/*
 * Binds a path string, hands it to the workspace removal through the plain wrapper, and answers
 * null, since success carries no value to write; that is why the last lambda takes no parameter.
 */
#include "commands/cleanup_workspace_command.hpp"

#include <filesystem>
#include <string>

#include "commands/async_wrapper.hpp"
#include "workspace/remove_workspace.hpp"

namespace velloquin::commands {

void cleanup_workspace_command(framework::InvokeCall call) {
  run_plain_command<kCleanupWorkspace, std::string>(
      std::move(call),
      [](std::string path) { return workspace::remove_workspace(std::filesystem::path(path)); },
      [] { return std::string("null"); });
}

}  // namespace velloquin::commands
