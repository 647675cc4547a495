#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request`, registers its jobId for cancel_job and exports on the blocking pool; the job is
// released whatever the outcome.
void export_frames_command(framework::InvokeCall call);

}  // namespace velloquin::commands
