#pragma once

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

// The one command handler. A name outside the command table is not taken (false): the call
// is let go unanswered and the bridge answers "Command <name> not found". An inline command
// runs and answers before this returns; an asynchronous one is started as a task on the
// runtime and answers when its wrapper finishes. Either way the call is taken (true). Holds
// no state and may be called from any thread, any number of times at once.
bool invoke_handler(framework::InvokeCall call);

}  // namespace velloquin::commands
