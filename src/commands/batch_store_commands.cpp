/*
 * Connects batch loading and saving to the plain command flow, which reads the argument first and
 * answers a binding error without starting the body.
 */
#include "commands/batch_store_commands.hpp"

#include <string>

#include "batch/batch_store.hpp"
#include "commands/async_wrapper.hpp"
#include "model/batch/batch_requests.hpp"
#include "model/batch/batch_results.hpp"

namespace velloquin::commands {

void load_batch_command(framework::InvokeCall call) {
  // The argument is a bare string bound from the "path" key, not a request object.
  run_plain_command<kLoadBatch, std::string>(
      std::move(call), [](std::string path) { return batch::load_batch_body(path); },
      [](const model::BatchLoadResult& result) { return model::batch_load_result_to_json(result); });
}

void save_batch_command(framework::InvokeCall call) {
  // The task owns the bound request, so it can be moved into the body.
  run_plain_command<kSaveBatch, model::SaveBatchRequest>(
      std::move(call),
      [](model::SaveBatchRequest request) { return batch::save_batch_body(std::move(request)); },
      [](const model::BatchSaveResult& result) { return model::batch_save_result_to_json(result); });
}

}  // namespace velloquin::commands
