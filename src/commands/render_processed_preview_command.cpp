/*
 * Renders a processed preview through a wrapper of its own kind: in place of a job identifier and
 * cancel flag, the body gets a request generation. That object is shared by pointer, so it stays
 * alive for as long as the body holds it.
 */
#include "commands/render_processed_preview_command.hpp"

#include <memory>
#include <utility>

#include "commands/async_wrapper.hpp"
#include "model/requests/preview_processing_request.hpp"
#include "model/results/result_writers.hpp"
#include "preview/render_processed_preview_body.hpp"

namespace velloquin::commands {

void render_processed_preview_command(framework::InvokeCall call) {
  run_preview_command<kRenderProcessedPreview, model::PreviewProcessingRequest>(
      std::move(call),
      [](model::PreviewProcessingRequest request, std::shared_ptr<state::RequestGeneration> generation) {
        return preview::render_processed_preview_body(std::move(request), std::move(generation));
      },
      [](const model::PreviewResult& result) { return model::preview_result_to_json(result); });
}

}  // namespace velloquin::commands
