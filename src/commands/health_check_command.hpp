#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads no argument; probes FFmpeg and FFprobe and reports the workspace root on the blocking pool.
void health_check_command(framework::InvokeCall call);

}  // namespace velloquin::commands
