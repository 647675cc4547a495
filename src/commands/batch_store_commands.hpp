#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `path` and loads the batch file on the blocking pool; answers the BatchLoadResult
// or the error object.
void load_batch_command(framework::InvokeCall call);

// Reads `request` (SaveBatchRequest) and saves the batch file on the blocking pool;
// answers the BatchSaveResult or the error object.
void save_batch_command(framework::InvokeCall call);

}  // namespace velloquin::commands
