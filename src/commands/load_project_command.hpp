#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `path` and loads that project on the blocking pool, re-importing its media; answers
// the ProjectLoadResult or the error object.
void load_project_command(framework::InvokeCall call);

}  // namespace velloquin::commands
