#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `snapshot` and examines the batch on the blocking pool.
void preflight_batch_command(framework::InvokeCall call);

}  // namespace velloquin::commands
