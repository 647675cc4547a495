#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request`, raises the preview generation and renders the preview (or finds it in the cache) on the
// blocking pool.
void render_processed_preview_command(framework::InvokeCall call);

}  // namespace velloquin::commands
