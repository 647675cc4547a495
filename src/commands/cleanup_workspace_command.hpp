#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `path` and removes that managed workspace on the blocking pool once it is proved to
// be ours; answers JSON null, or the error object of the removal.
void cleanup_workspace_command(framework::InvokeCall call);

}  // namespace velloquin::commands
