#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Inline on the main thread: reads `path`, shows that completed batch output folder through the
// application's opener, and answers null or the error object.
void open_batch_output_command(framework::InvokeCall call);

}  // namespace velloquin::commands
