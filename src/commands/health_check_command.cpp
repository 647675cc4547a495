/*
 * Runs the health probe through the plain wrapper; NoArguments stands in for a request type, so
 * the body lambda takes no parameter, and the report is written as JSON.
 */
#include "commands/health_check_command.hpp"

#include "commands/async_wrapper.hpp"
#include "media/health_check_body.hpp"
#include "model/results/result_writers.hpp"

namespace velloquin::commands {

void health_check_command(framework::InvokeCall call) {
  run_plain_command<kHealthCheck, NoArguments>(
      std::move(call), [] { return media::health_check_body(); },
      [](const model::HealthReport& report) { return model::health_report_to_json(report); });
}

}  // namespace velloquin::commands
