#pragma once

#include <ostream>
#include <string>

#include "error/app_error.hpp"

namespace velloquin::workspace {

// The one line that start-up writes when its sweep fails: the prefix, the error's
// message (never its code or detail) and a line feed.
std::string startup_cleanup_warning_line(const AppError& error);

// The start-up sweep: removes the workspaces older than a day and, should that fail,
// writes the warning line to `diagnostics`. Start-up goes on either way.
void cleanup_stale_workspaces_at_startup(std::ostream& diagnostics);

}  // namespace velloquin::workspace
