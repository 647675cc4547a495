#pragma once

#include "framework/core/context.hpp"

namespace velloquin::lib {

// The application's built-in configuration, package information, window icon and permission
// checker, with the asset table it is handed. Start-up builds it once, on a thread of its own.
// Every input is a constant: a failure (a version or pattern that does not parse) is a fault of
// the build, thrown as std::logic_error, which start-up reports as the configuration failing.
framework::Context generated_context(framework::AssetTable assets);

}  // namespace velloquin::lib
