#pragma once

#include <string>

#include "error/app_error.hpp"
#include "framework/core/invoke_call.hpp"
#include "state/app_state.hpp"

namespace velloquin::commands {

// Sets the cancel flag of the running job with this identifier: true when there is one,
// false when none has it (nothing is registered or cancelled then); internal when the job
// registry is poisoned. It never waits for the job to stop.
Result<bool> cancel_job_body(state::AppState& state, std::string job_id);

// The inline command: reads `state`, then `jobId`, and answers true, false or the error
// object on the calling thread.
void cancel_job_command(framework::InvokeCall call);

}  // namespace velloquin::commands
