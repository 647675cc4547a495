#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request` and samples one pixel of a managed frame on the blocking pool.
void sample_frame_pixel_command(framework::InvokeCall call);

}  // namespace velloquin::commands
