/*
 * Starts a tool, supervises it and folds the outcome into one status. The three ways to fail each
 * give their own reason: the start error, the supervisor's diagnostic, or the end of the tool's
 * error output when it ran but exited unsuccessfully.
 */
#include "media/tool_probe.hpp"

#include <array>
#include <functional>
#include <string>

#include "platform/process/child_process.hpp"
#include "process_supervisor/line_handlers.hpp"
#include "process_supervisor/run_supervised_process.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {
namespace {

model::ToolStatus unavailable(std::string reason) {
  return model::ToolStatus{
      .available = false, .path = std::nullopt, .version = std::nullopt, .error = std::move(reason)};
}

}  // namespace

model::ToolStatus probe_tool_version(std::string_view name,
                                     const process_supervisor::ProcessRunOptions& options) {
  const std::array<std::string, 1> arguments{"-version"};
  auto child = platform::start_child_process(name, arguments);
  if (!child) return unavailable(child.error().display());

  // Handed over by reference, so the line it keeps during the run can be read from this same
  // object afterwards.
  process_supervisor::FirstLineHandler first_line;
  // Nobody can cancel a probe: the flag is its own and never set.
  auto run = process_supervisor::run_supervised_process(std::move(*child), state::CancelFlag(), options,
                                                        std::ref(first_line));
  if (!run) return unavailable(run.error().diagnostic());
  if (!run->success()) return unavailable(std::move(run->stderr_tail));
  // The path reported is the bare name that was asked for, not a resolved location.
  return model::ToolStatus{
      .available = true, .path = std::string(name), .version = first_line.kept(), .error = std::nullopt};
}

}  // namespace velloquin::media
