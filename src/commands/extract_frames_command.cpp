/*
 * Runs frame extraction as a cancellable job, with the member pointer telling the wrapper which
 * request field identifies it.
 */
#include "commands/extract_frames_command.hpp"

#include "commands/async_wrapper.hpp"
#include "media/extract_frames_body.hpp"
#include "model/requests/extraction_request.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::commands {

void extract_frames_command(framework::InvokeCall call) {
  run_registered_command<kExtractFrames, model::ExtractionRequest>(
      std::move(call), &model::ExtractionRequest::jobId,
      [](model::ExtractionRequest request, state::CancelFlag cancel, framework::AppHandle app) {
        // The request and application handle are passed as lvalues and stay owned by the lambda's
        // parameters; the cancel flag is handed over.
        return media::extract_frames_body(request, std::move(cancel), app);
      },
      [](const model::ExtractionResult& result) { return model::extraction_result_to_json(result); });
}

}  // namespace velloquin::commands
