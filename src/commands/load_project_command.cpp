/*
 * Binds one path string, loads the project there through the plain wrapper, and writes the load
 * result as JSON; no cancel flag reaches the body.
 */
#include "commands/load_project_command.hpp"

#include <string>

#include "commands/async_wrapper.hpp"
#include "model/project/project_results.hpp"
#include "project/load_project.hpp"

namespace velloquin::commands {

void load_project_command(framework::InvokeCall call) {
  run_plain_command<kLoadProject, std::string>(
      std::move(call), [](std::string path) { return project::load_project_body(path); },
      [](const model::ProjectLoadResult& result) { return model::project_load_result_to_json(result); });
}

}  // namespace velloquin::commands
