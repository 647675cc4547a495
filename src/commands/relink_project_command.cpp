/*
 * Passes a relink request to the project code through the plain wrapper. The answer has the same
 * JSON form as a media import, because both use the ImportResult writer.
 */
#include "commands/relink_project_command.hpp"

#include "commands/async_wrapper.hpp"
#include "model/project/project_requests.hpp"
#include "model/results/result_writers.hpp"
#include "project/relink_project.hpp"

namespace velloquin::commands {

void relink_project_command(framework::InvokeCall call) {
  run_plain_command<kRelinkProject, model::RelinkProjectRequest>(
      std::move(call),
      [](model::RelinkProjectRequest request) { return project::relink_project_body(std::move(request)); },
      [](const model::ImportResult& result) { return model::import_result_to_json(result); });
}

}  // namespace velloquin::commands
