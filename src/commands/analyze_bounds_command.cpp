/*
 * Supplies the bounds flow with its cache key, analysis body and JSON writer. The key is built
 * from the request before the body takes ownership of it, and the same writer serves cached and
 * fresh results.
 */
#include "commands/analyze_bounds_command.hpp"

#include <memory>
#include <utility>

#include "analysis/analyze_bounds_body.hpp"
#include "analysis/bounds_cache_key.hpp"
#include "commands/async_wrapper.hpp"
#include "model/requests/bounds_analysis_request.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::commands {

void analyze_bounds_command(framework::InvokeCall call) {
  run_bounds_command<kAnalyzeBounds, model::BoundsAnalysisRequest>(
      std::move(call),
      [](const model::BoundsAnalysisRequest& request) { return analysis::bounds_cache_key(request); },
      [](model::BoundsAnalysisRequest request, std::shared_ptr<state::RequestGeneration> generation) {
        // The body shares this counter with the wrapper, which checks it again before storing the
        // result.
        return analysis::analyze_bounds_body(std::move(request), std::move(generation));
      },
      [](const model::BoundsAnalysisResult& result) {
        return model::bounds_analysis_result_to_json(result);
      });
}

}  // namespace velloquin::commands
