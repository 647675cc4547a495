#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request` (RunBatchRequest), registers its runId for cancel_job, runs the batch on the
// blocking pool and answers its BatchRunResult (also when it was cancelled) or the error object.
void run_batch_command(framework::InvokeCall call);

}  // namespace velloquin::commands
