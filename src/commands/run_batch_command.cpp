/*
 * Runs a batch as a cancellable job identified by the request's runId, and gives it the
 * application's record of completed outputs. The lambda gathers request fields, handle, flag and
 * record into one input structure for the body.
 */
#include "commands/run_batch_command.hpp"

#include "batch/run_batch.hpp"
#include "commands/async_wrapper.hpp"
#include "model/batch/batch_requests.hpp"
#include "model/batch/batch_results.hpp"

namespace velloquin::commands {

void run_batch_command(framework::InvokeCall call) {
  run_registered_command<kRunBatch, model::RunBatchRequest>(
      std::move(call), &model::RunBatchRequest::runId,
      [](model::RunBatchRequest request, state::CancelFlag cancel, framework::AppHandle app) {
        // The application's AppState: the one whose job registry holds this run.
        std::shared_ptr<state::CompletedBatchOutputs> outputs =
            app.state<state::AppState>()->completed_outputs();
        // The outputs were fetched beforehand because `app` is moved away here. The request is
        // taken apart field by field, so it must not be used as a whole afterwards.
        return batch::run_batch_body(batch::BatchRunInput{
            .app = std::move(app),
            .runId = std::move(request.runId),
            .snapshot = std::move(request.snapshot),
            .confirmWarnings = request.confirmWarnings,
            .cancel = std::move(cancel),
            .completedOutputs = std::move(outputs),
        });
      },
      [](const model::BatchRunResult& result) { return model::batch_run_result_to_json(result); });
}

}  // namespace velloquin::commands
