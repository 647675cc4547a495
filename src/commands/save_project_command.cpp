/*
 * Passes a save request to the project code through the plain wrapper and writes the save result
 * as JSON; the request is moved along, so its contents need not be copied on the way.
 */
#include "commands/save_project_command.hpp"

#include "commands/async_wrapper.hpp"
#include "model/project/project_requests.hpp"
#include "model/project/project_results.hpp"
#include "project/save_project.hpp"

namespace velloquin::commands {

void save_project_command(framework::InvokeCall call) {
  run_plain_command<kSaveProject, model::SaveProjectRequest>(
      std::move(call),
      [](model::SaveProjectRequest request) { return project::save_project_body(std::move(request)); },
      [](const model::ProjectSaveResult& result) { return model::project_save_result_to_json(result); });
}

}  // namespace velloquin::commands
