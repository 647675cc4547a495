#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request` (SaveProjectRequest) and saves the project on the blocking pool;
// answers the ProjectSaveResult or the error object.
void save_project_command(framework::InvokeCall call);

}  // namespace velloquin::commands
