#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// Reads `request`, raises the bounds generation, answers from the bounds cache when it can, and otherwise
// analyses the selected frames on the blocking pool.
void analyze_bounds_command(framework::InvokeCall call);

}  // namespace velloquin::commands
