#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request` (RelinkProjectRequest) and imports the replacement media on the blocking
// pool; answers the ImportResult or the error object.
void relink_project_command(framework::InvokeCall call);

}  // namespace velloquin::commands
