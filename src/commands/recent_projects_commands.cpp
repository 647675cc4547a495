/*
 * Lists and clears the recent projects directly on the calling thread, without the asynchronous
 * wrapper. Neither command reads AppState or the payload, so there is no binding step that could
 * fail with plain text.
 */
#include "commands/recent_projects_commands.hpp"

#include "commands/call_support.hpp"
#include "model/project/project_results.hpp"
#include "project/recent_projects.hpp"

namespace velloquin::commands {

void list_recent_projects_command(framework::InvokeCall call) {
  auto listed = project::list_recent_projects_body();
  if (!listed) {
    answer_error(call.reply, listed.error());
    return;
  }
  call.reply.resolve(model::recent_projects_to_json(*listed));
}

void clear_recent_projects_command(framework::InvokeCall call) {
  if (auto cleared = project::clear_recent_projects_body(); !cleared) {
    answer_error(call.reply, cleared.error());
    return;
  }
  call.reply.resolve("null");
}

}  // namespace velloquin::commands
