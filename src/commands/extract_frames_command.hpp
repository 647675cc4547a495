#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request`, registers its jobId for cancel_job, and extracts the frames on the blocking pool
// while progress events go out; the job is released whatever the outcome.
void extract_frames_command(framework::InvokeCall call);

}  // namespace velloquin::commands
