/*
 * Runs the frame export as a cancellable job: the wrapper gets a member pointer naming the
 * identifier field, the body receives the job's cancel flag, and the writer turns the result into
 * JSON.
 */
#include "commands/export_frames_command.hpp"

#include "commands/async_wrapper.hpp"
#include "export/export_frames_body.hpp"
#include "model/requests/export_request.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::commands {

void export_frames_command(framework::InvokeCall call) {
  run_registered_command<kExportFrames, model::ExportRequest>(
      std::move(call), &model::ExportRequest::jobId,
      [](model::ExportRequest request, state::CancelFlag cancel, framework::AppHandle app) {
        // The body takes the application before the flag, the reverse of the lambda's parameters.
        return export_::export_frames_body(std::move(request), std::move(app), std::move(cancel));
      },
      [](const model::ExportResult& result) { return model::export_result_to_json(result); });
}

}  // namespace velloquin::commands
