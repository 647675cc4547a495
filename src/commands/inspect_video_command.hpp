#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `path` and inspects the video with FFprobe on the blocking pool.
void inspect_video_command(framework::InvokeCall call);

}  // namespace velloquin::commands
