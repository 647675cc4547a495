#pragma once

#include "framework/core/context.hpp"

namespace velloquin::lib {

// The application's built-in configuration. Start-up builds it on a thread of its own.
framework::Context generated_context();

}  // namespace velloquin::lib
