/*
 * Binds a whole batch snapshot as the argument, passes it to the preflight check through the plain
 * wrapper, and writes the findings as JSON without starting a run.
 */
#include "commands/preflight_batch_command.hpp"

#include "batch/preflight.hpp"
#include "commands/async_wrapper.hpp"
#include "model/batch/batch_results.hpp"

namespace velloquin::commands {

void preflight_batch_command(framework::InvokeCall call) {
  run_plain_command<kPreflightBatch, model::BatchSnapshot>(
      std::move(call), [](model::BatchSnapshot snapshot) { return batch::preflight_batch_body(snapshot); },
      [](const model::BatchPreflightResult& result) {
        return model::batch_preflight_result_to_json(result);
      });
}

}  // namespace velloquin::commands
