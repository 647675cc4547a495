#include "commands/invoke_handler.hpp"

#include <utility>

#include "commands/command_table.hpp"
#include "framework/core/executor.hpp"

namespace velloquin::commands {

bool invoke_handler(framework::InvokeCall call) {
  const CommandEntry* entry = find_command(call.command);
  if (entry == nullptr) return false;
  if (entry->mode == CommandMode::inline_on_caller) {
    entry->run(std::move(call));
    return true;
  }
  framework::Executor& runtime = call.app.runtime();
  // Refused only once the runtime has shut down: the task and the call in it are then
  // destroyed, and the call's channel answers that it was dropped.
  runtime.post([run = entry->run, call = std::move(call)]() mutable { run(std::move(call)); });
  return true;
}

}  // namespace velloquin::commands
