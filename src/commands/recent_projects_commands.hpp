#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// The two inline commands of the recent-projects list; they read no arguments and answer
// on the calling thread: the list of RecentProject, or null for the clear, or the error
// object.
void list_recent_projects_command(framework::InvokeCall call);
void clear_recent_projects_command(framework::InvokeCall call);

}  // namespace velloquin::commands
