/*
 * Imports the media paths of a request through the plain wrapper and writes the result as JSON.
 */
#include "commands/import_media_command.hpp"

#include "commands/async_wrapper.hpp"
#include "media/import_sources.hpp"
#include "model/requests/import_request.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::commands {

// Uses the plain wrapper, not the registered one, so there is no job identifier and the body has
// no cancel flag to pass on.
void import_media_command(framework::InvokeCall call) {
  run_plain_command<kImportMedia, model::ImportRequest>(
      std::move(call),
      [](model::ImportRequest request) {
        // The interface's imports are never cancelled and always sorted.
        return media::import_sources(request.paths, media::SequenceOrder::natural, std::nullopt);
      },
      [](const model::ImportResult& result) { return model::import_result_to_json(result); });
}

}  // namespace velloquin::commands
