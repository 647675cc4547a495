#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request` and imports its media into a new managed workspace on the blocking pool.
void import_media_command(framework::InvokeCall call);

}  // namespace velloquin::commands
